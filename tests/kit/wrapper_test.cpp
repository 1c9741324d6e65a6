#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/iplug_rtas.h"

namespace {

// A plug-in that doubles its input and records what the wrapper handed it.
class Doubler : public IPlugRTAS {
 public:
  Doubler() : IPlugRTAS(2, 2, "1-1 1-2 2-2", "Doubler", "", "Test", 1, 1, 1, 0, false) {
    ParamAt(0)->InitReal("Gain", 0.0, -10.0, 10.0, 0.1);
    ParamAt(1)->InitInteger("Steps", 2, 0, 8);
  }
  void OnStreamReset() override { ++mResets; }
  void OnAudioBlock(double** in, double** out, int frames) override {
    ++mBlocks;
    mLargestBlock = std::max(mLargestBlock, frames);
    if (mLogParts) mParts.emplace_back(in[0][0], frames);
    for (int c = 0; c < NumOutputsConnected(); ++c)
      for (int i = 0; i < frames; ++i) out[c][i] = 2.0 * in[c][i];
  }
  void OnParameterChange(int id) override {
    mLastChange = id;
    // The wrapper must hold the instance mutex: another thread cannot take it now.
    std::thread probe([this] { mLockedDuringChange = !mStateLock.try_lock(); if (!mLockedDuringChange) mStateLock.unlock(); });
    probe.join();
  }
  int mResets = 0, mBlocks = 0, mLargestBlock = 0, mLastChange = -1;
  bool mLockedDuringChange = false;
  // The first left input sample and the frames of each call, while mLogParts is set.
  bool mLogParts = false;
  std::vector<std::pair<double, int>> mParts;
};

TEST(Wrapper, SetUpOrderAndFormatChange) {
  Doubler plug;
  EXPECT_EQ(plug.mRateHz, 44100.0);
  EXPECT_EQ(plug.mBlockFrames, 1024);
  plug.WrapperSetUp(256, 1, 1, 96000.0);
  EXPECT_EQ(plug.mResets, 1);
  EXPECT_EQ(plug.mRateHz, 96000.0);
  EXPECT_EQ(plug.mBlockFrames, 256);
  EXPECT_TRUE(plug.InputConnected(0));
  EXPECT_FALSE(plug.InputConnected(1));
  plug.WrapperSetUp(256, 2, 2, 48000.0);
  EXPECT_EQ(plug.mResets, 2);
  EXPECT_TRUE(plug.OutputConnected(1));
}

TEST(Wrapper, RenderConvertsInPlaceAndSplitsLongCalls) {
  Doubler plug;
  plug.WrapperSetUp(64, 2, 2, 48000.0);
  std::vector<float> left(200, 0.25f), right(200, -0.5f);
  float* io[2] = {left.data(), right.data()};
  plug.WrapperRender(io, io, 200);
  EXPECT_EQ(left[199], 0.5f);
  EXPECT_EQ(right[0], -1.0f);
  EXPECT_EQ(plug.mBlocks, 4);
  EXPECT_EQ(plug.mLargestBlock, 64);
}

// Finite output beyond float's range comes out as the largest finite float of its sign, in
// the eight-frame steps and in the frames after them (a block of 5 has only those, and its
// last samples overflow); an infinity stays one, a NaN a NaN.
TEST(Wrapper, NarrowingClampsFiniteOverflowToTheLargestFloat) {
  const float top = std::numeric_limits<float>::max();
  const float inf = std::numeric_limits<float>::infinity();
  // Doubled by the plug-in: every fifth frame's pair overflows, and so do a few in between.
  std::vector<float> in(40, 0.25f);
  for (size_t i = 0; i < in.size(); ++i) {
    if (i % 5 == 3) in[i] = top;
    if (i % 5 == 4) in[i] = i % 2 ? -1e38f : -top;
  }
  in[9] = inf;
  in[17] = -inf;
  in[21] = std::nanf("");
  in[30] = 1e38f;
  for (int block : {5, 8, 13, 40}) {
    SCOPED_TRACE(block);
    Doubler plug;
    plug.WrapperSetUp(block, 2, 2, 48000.0);
    std::vector<float> left = in, right(in.rbegin(), in.rend());
    float* io[2] = {left.data(), right.data()};
    plug.WrapperRender(io, io, static_cast<int>(in.size()));
    for (size_t i = 0; i < in.size(); ++i) {
      SCOPED_TRACE(i);
      for (const auto& [got, x] : {std::pair{left[i], in[i]}, std::pair{right[i], in[in.size() - 1 - i]}}) {
        const double doubled = 2.0 * x;
        if (std::isnan(x)) {
          EXPECT_TRUE(std::isnan(got));
        } else if (std::isinf(x) || std::fabs(doubled) <= top) {
          EXPECT_EQ(got, static_cast<float>(doubled));
        } else {
          EXPECT_EQ(got, std::copysign(top, x));
        }
      }
    }
  }
}

TEST(Wrapper, RenderSplitsAtTheCurrentBlockSizeAfterItShrank) {
  Doubler plug;
  plug.WrapperSetUp(64, 2, 2, 48000.0);
  plug.WrapperSetUp(16, 2, 2, 48000.0);
  std::vector<float> left(64, 0.25f), right(64, 0.25f);
  float* io[2] = {left.data(), right.data()};
  plug.WrapperRender(io, io, 64);
  EXPECT_EQ(plug.mLargestBlock, 16);
  EXPECT_EQ(plug.mBlocks, 4);
  EXPECT_EQ(left[63], 0.5f);
}

// The plug-in is told the largest part it will get: the host's block, at most
// kWrapperMaxFramesPerCall.
TEST(Wrapper, TheBlockSizeThePluginIsToldIsTheLongestCall) {
  const std::pair<int, int> kCases[] = {
      {1, 1}, {8191, 8191}, {8192, 8192}, {8193, 8192}, {65536, 8192}, {0, 1}, {-7, 1}};
  ASSERT_EQ(kWrapperMaxFramesPerCall, 8192);
  Doubler plug;
  for (const auto& [host, told] : kCases) {
    plug.WrapperSetUp(host, 2, 2, 48000.0);
    EXPECT_EQ(plug.mBlockFrames, told) << host;
  }
}

// A host block longer than the plug-in takes goes to it in consecutive parts, in order, each
// converted both ways; the master bypass copies the whole block.
TEST(Wrapper, ALongHostBlockIsHandedOverInConsecutiveParts) {
  constexpr int kHostBlock = 2 * kWrapperMaxFramesPerCall + 3616;
  Doubler plug;
  plug.WrapperSetUp(kHostBlock, 2, 2, 48000.0);
  EXPECT_EQ(plug.mResets, 1);
  std::vector<float> left(kHostBlock), right(kHostBlock);
  for (int i = 0; i < kHostBlock; ++i) {
    left[static_cast<size_t>(i)] = static_cast<float>(i);  // exact as a float
    right[static_cast<size_t>(i)] = -static_cast<float>(i);
  }
  const float* in[2] = {left.data(), right.data()};
  std::vector<float> outLeft(kHostBlock, 9.0f), outRight(kHostBlock, 9.0f);
  float* out[2] = {outLeft.data(), outRight.data()};
  plug.mLogParts = true;
  plug.mParts.reserve(8);
  plug.WrapperRender(in, out, kHostBlock);
  EXPECT_EQ(plug.mParts, (std::vector<std::pair<double, int>>{
                             {0.0, 8192}, {8192.0, 8192}, {16384.0, 3616}}));
  int wrong = 0;
  for (int i = 0; i < kHostBlock; ++i)
    wrong += outLeft[static_cast<size_t>(i)] != 2.0f * i || outRight[static_cast<size_t>(i)] != -2.0f * i;
  EXPECT_EQ(wrong, 0);

  plug.WrapperSetBypass(true);
  plug.WrapperRender(in, out, kHostBlock);
  EXPECT_EQ(plug.mBlocks, 3);
  EXPECT_EQ(outLeft, left);
  EXPECT_EQ(outRight, right);
}

TEST(Wrapper, UnusableRateAndEmptyRendersAreIgnored) {
  Doubler plug;
  plug.WrapperSetUp(64, 2, 2, 48000.0);
  for (double bad : {0.0, -44100.0, std::nan("")}) {
    plug.WrapperSetUp(64, 2, 2, bad);
    EXPECT_EQ(plug.mRateHz, 48000.0) << bad;
  }
  std::vector<float> left(8, 0.25f), right(8, 0.25f);
  float* io[2] = {left.data(), right.data()};
  for (bool bypass : {false, true}) {
    plug.WrapperSetBypass(bypass);
    plug.WrapperRender(io, io, 0);
    plug.WrapperRender(io, io, -5);
  }
  EXPECT_EQ(plug.mBlocks, 0);
  EXPECT_EQ(left[0], 0.25f);
}

// The host switches the master bypass from its own thread while the audio thread renders; a
// sanitizer build reports a race here unless the switch is shared safely.
TEST(Wrapper, MasterBypassMaySwitchWhileBlocksRender) {
  Doubler plug;
  plug.WrapperSetUp(32, 2, 2, 48000.0);
  std::atomic<bool> stop{false};
  std::thread host([&] {
    for (int i = 0; !stop; ++i) plug.WrapperSetControl(1, i % 2);
  });
  std::vector<float> left(32, 0.25f), right(32, 0.25f);
  const float* in[2] = {left.data(), right.data()};
  std::vector<float> outLeft(32), outRight(32);
  float* out[2] = {outLeft.data(), outRight.data()};
  for (int block = 0; block < 500; ++block) {
    plug.WrapperRender(in, out, 32);
    ASSERT_TRUE(outLeft[0] == 0.25f || outLeft[0] == 0.5f);  // bypassed or processed, whole
  }
  stop = true;
  host.join();
  plug.WrapperSetControl(1, 0.0);
  plug.WrapperRender(in, out, 32);
  EXPECT_EQ(outLeft[0], 0.5f);
}

TEST(Wrapper, MasterBypassCopiesInputsAndSkipsThePlugin) {
  Doubler plug;
  plug.WrapperSetUp(64, 1, 2, 48000.0);
  ASSERT_TRUE(plug.WrapperSetControl(1, 1.0));
  std::vector<float> in(64, 0.3f), out0(64, 9.0f), out1(64, 9.0f);
  const float* inputs[1] = {in.data()};
  float* outputs[2] = {out0.data(), out1.data()};
  plug.WrapperRender(inputs, outputs, 64);
  EXPECT_EQ(plug.mBlocks, 0);
  EXPECT_EQ(out0[10], 0.3f);
  EXPECT_EQ(out1[10], 0.0f);  // an extra output is silent
  plug.WrapperSetBypass(false);
  plug.WrapperRender(inputs, outputs, 64);
  EXPECT_EQ(plug.mBlocks, 1);
}

TEST(Wrapper, AutomationOfControlIPlus2ReachesTheHookUnderTheLock) {
  Doubler plug;
  plug.WrapperSetUp(64, 2, 2, 48000.0);
  EXPECT_TRUE(plug.WrapperSetControl(3, 3.6));
  EXPECT_EQ(plug.mLastChange, 1);
  EXPECT_TRUE(plug.mLockedDuringChange);
  EXPECT_EQ(plug.ParamAt(1)->Value(), 4.0);  // whole numbers for integer parameters
  EXPECT_TRUE(plug.WrapperSetControl(2, 55.0));
  EXPECT_EQ(plug.ParamAt(0)->Value(), 10.0);  // clamped to the range
  EXPECT_TRUE(plug.WrapperSetControl(2, -1.23));
  EXPECT_EQ(plug.ParamAt(0)->Value(), -1.23);  // reals keep their value
  EXPECT_FALSE(plug.WrapperSetControl(4, 1.0));
  EXPECT_FALSE(plug.WrapperSetControl(0, 1.0));
}

TEST(Wrapper, GuiEditTellsTheHostThenCallsTheHook) {
  Doubler plug;
  std::vector<int> events;
  plug.SetHostCallback([&](HostNotification n, int index, double) {
    events.push_back(n * 100 + index);
  });
  plug.NotifyHostEditBegin(1);
  plug.SetParameterFromGUI(1, 0.5);
  plug.NotifyHostEditEnd(1);
  EXPECT_EQ(plug.ParamAt(1)->Value(), 4.0);
  EXPECT_EQ(plug.mLastChange, 1);
  EXPECT_EQ(events, (std::vector<int>{101, 1, 201}));
}

TEST(Wrapper, HostFacts) {
  Doubler plug;
  EXPECT_STREQ(plug.ApiNameText(), "RTAS");
  EXPECT_STREQ(plug.ArchNameText(), sizeof(void*) == 8 ? "x64" : "x32");
  EXPECT_EQ(plug.mLatencySamples, 0);
  EXPECT_EQ(plug.mHostIdentifier, -1);
  plug.QueryHostId();
  // Without the program's host table every host is unknown.
  EXPECT_EQ(plug.mHostIdentifier, 0);
  EXPECT_STREQ(plug.HostNameText(), "Unknown");
}

// The wrapper names its host "ProTools" to the table, once.
TEST(Wrapper, AsksTheHostTableOnce) {
  struct Asking : Doubler {
    int HostIdForProductName(const char* name) const override {
      asked.push_back(name);
      return 7;
    }
    void HostNameForId(int id, char* out) const override {
      std::snprintf(out, kHostNameTextSize, "host %d", id);
    }
    mutable std::vector<std::string> asked;
  } plug;
  EXPECT_EQ(plug.QueryHostId(), 7);
  EXPECT_EQ(plug.QueryHostId(), 7);
  EXPECT_STREQ(plug.HostNameText(), "host 7");
  EXPECT_EQ(plug.asked, (std::vector<std::string>{"ProTools"}));
}

}  // namespace

namespace {

TEST(Wrapper, RefusesAChannelConfigurationItDoesNotDeclare) {
  Doubler plug;
  EXPECT_FALSE(plug.WrapperSetUp(64, 2, 1, 48000.0));
  EXPECT_FALSE(plug.WrapperSetUp(64, 0, 0, 48000.0));
  EXPECT_EQ(plug.mResets, 0);
  EXPECT_EQ(plug.NumInputsConnected(), 0);
  EXPECT_TRUE(plug.WrapperSetUp(64, 1, 2, 48000.0));
  EXPECT_EQ(plug.mResets, 1);
}

TEST(PluginGroup, EffectTypesFromTheChannelString) {
  const struct {
    const char* text;
    std::vector<std::pair<int, int>> types;
  } kCases[] = {
      {"1-1 2-2", {{1, 1}, {2, 2}}},
      {"  2-2  ", {{2, 2}}},
      {"0-2", {{0, 2}}},
      {"", {}},
      {"1-1 x", {}},
      {"1-", {}},
      {"-1", {}},
      {"1-1-1", {}},
      {"65-1", {}},
      {"999999999999-1", {}},
  };
  for (const auto& c : kCases) {
    std::vector<std::pair<int, int>> types;
    for (const EffectType& t : EffectTypesFromChannelIO(c.text)) types.emplace_back(t.inputs, t.outputs);
    EXPECT_EQ(types, c.types) << c.text;
  }
  const auto widest = WidestEffectType(EffectTypesFromChannelIO("1-1 2-2"));
  EXPECT_EQ(widest.inputs, 2);
  EXPECT_EQ(widest.outputs, 2);
  EXPECT_EQ(VersionText(0x10900), "1.9.0");
  EXPECT_EQ(VersionText(0x20A0B), "2.10.11");
  EXPECT_EQ(FourCharText(FourCharCode('H', 'V', 'L', '7')), "HVL7");
  EXPECT_EQ(FourCharText(0x41000142), "A??B");
}

}  // namespace
