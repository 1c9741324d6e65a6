#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/mevox.h"
#include "engine/plugin_identity.h"
#include "state/state_chunk.h"
#include "support/test_host.h"
#include "support/mevox_internals.h"

namespace {

// A plug-in with the program's codes and 35 parameters whose state is the state library's, and
// no editor: it records each parameter hook with the values the hook saw.
class StatePlug : public IPlugRTAS {
 public:
  StatePlug()
      : IPlugRTAS(kNumParams, kNumParams, kPlugChannelIO, kPlugName, "", kPlugMaker,
                  kPlugVersionCode, kPlugUniqueId, kPlugMakerId, 0, false) {
    for (int i = 0; i < kNumParams; ++i) {
      const std::string name = "P" + std::to_string(i);
      if (i == 4) ParamAt(i)->InitInteger(name.c_str(), 3000, 10, 10000);  // 0 out of range
      else if (i % 3 == 0) ParamAt(i)->InitChoice(name.c_str(), 0, 4);
      else if (i % 3 == 1) ParamAt(i)->InitInteger(name.c_str(), 1, 0, 256);
      else ParamAt(i)->InitReal(name.c_str(), -3.0, -24.0, 24.0, 0.1);
    }
  }
  bool SerializeParams(StateBuffer& b) override { return SerializeParamValues(*this, b); }
  int UnserializeParams(const StateBuffer& b, int pos) override {
    return UnserializeParamValues(*this, b, pos);
  }
  bool CompareStateWithChunk(const double* data, int pos) override {
    return CompareParamValues(*this, data, pos);
  }
  void OnParameterChange(int id) override {
    mCalls.push_back(id);
    mSeen.push_back(ParamAt(kNumParams - 1)->Value());
  }
  std::vector<int> mCalls;
  std::vector<double> mSeen;  // the last parameter's value at each hook
};

// A host chunk: the header with total size, manufacturer and chunk id, then the bytes.
std::vector<uint8_t> MakeChunk(const std::vector<double>& values, int extraBytes = 0,
                               int32_t maker = kPlugMakerId, int32_t id = kPlugUniqueId) {
  StateBuffer data;
  for (double v : values) data.AppendDouble(v);
  std::vector<uint8_t> bytes(SFicPlugInChunk::kHeaderSize + static_cast<size_t>(data.Size()));
  if (data.Size() > 0)  // an empty buffer has no data pointer to copy from
    std::memcpy(bytes.data() + SFicPlugInChunk::kDataAt, data.Data(), static_cast<size_t>(data.Size()));
  bytes.resize(bytes.size() + static_cast<size_t>(extraBytes), 0x3f);
  SFicPlugInChunk chunk(bytes);
  chunk.WriteInt32(SFicPlugInChunk::kTotalSizeAt, static_cast<int32_t>(bytes.size()));
  chunk.WriteInt32(SFicPlugInChunk::kManufacturerIdAt, maker);
  chunk.SetChunkId(id);
  return bytes;
}

std::vector<uint8_t> Fetch(Mevox& plug) {
  int size = 0;
  EXPECT_EQ(plug.WrapperChunkSize(kPlugUniqueId, &size), 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
  SFicPlugInChunk chunk(bytes);
  EXPECT_EQ(plug.WrapperFetchChunk(kPlugUniqueId, chunk), 0);
  chunk.SetChunkId(kPlugUniqueId);  // the host's part
  return bytes;
}

std::vector<double> Values(const IPlugBase& plug) {
  std::vector<double> values;
  for (int i = 0; i < plug.NumParams(); ++i) values.push_back(plug.ParamAt(i)->Value());
  return values;
}

std::vector<int> AllIndices() {
  std::vector<int> all;
  for (int i = 0; i < kNumParams; ++i) all.push_back(i);
  return all;
}

TEST(StateChunk, SavesEveryValueAs280BytesBehindA56ByteHeader) {
  MevoxPtr plug = MakeInstance();
  Automate(*plug, kRefLevel, -12.3);
  StateBuffer buffer;
  ASSERT_TRUE(plug->StoreState(buffer));
  EXPECT_EQ(buffer.Size(), 280);
  double v = 0.0;
  ASSERT_TRUE(buffer.ReadDouble(8 * kRefLevel, &v));
  EXPECT_EQ(v, plug->ParamAt(kRefLevel)->Value());

  const std::vector<uint8_t> bytes = Fetch(*plug);
  ASSERT_EQ(bytes.size(), 336u);
  // Little-endian header fields as the wrapper stamps them.
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12)),
            (std::vector<uint8_t>{0x50, 0x01, 0, 0, 1, 0, 0, 0, 'D', 'L', 'V', 'H'}));
  EXPECT_EQ(std::memcmp(bytes.data() + 56, buffer.Data(), 280), 0);
}

TEST(StateChunk, ChunkBookkeepingAndRefusals) {
  MevoxPtr plug = MakeInstance(0);
  int32_t id = 0;
  EXPECT_EQ(plug->WrapperNumChunks(), 1);
  EXPECT_EQ(plug->WrapperChunkIdAt(1, &id), 0);
  EXPECT_EQ(id, FourCharCode('H', 'V', 'L', '7'));
  EXPECT_EQ(plug->WrapperChunkIdAt(0, &id), kChunkError);
  EXPECT_EQ(plug->WrapperChunkIdAt(2, &id), kChunkError);
  int size = 0;
  EXPECT_EQ(plug->WrapperChunkSize(FourCharCode('H', 'V', 'L', '8'), &size), kChunkError);
  std::vector<uint8_t> small(100, 0);
  SFicPlugInChunk tooSmall(small);
  EXPECT_EQ(plug->WrapperFetchChunk(kPlugUniqueId, tooSmall), kChunkError);
  EXPECT_EQ(small, std::vector<uint8_t>(100, 0));

  // Foreign chunks change nothing and leave the compare's result alone.
  const std::vector<double> before = Values(*plug);
  std::vector<double> values(35, 1.0);
  auto foreignMaker = MakeChunk(values, 0, FourCharCode('A', 'B', 'C', 'D'));
  auto foreignId = MakeChunk(values, 0, kPlugMakerId, FourCharCode('H', 'V', 'L', '8'));
  EXPECT_EQ(plug->WrapperRestoreChunk(kPlugUniqueId, SFicPlugInChunk(foreignMaker)), kChunkError);
  EXPECT_EQ(plug->WrapperRestoreChunk(FourCharCode('H', 'V', 'L', '8'),
                                      SFicPlugInChunk(foreignId)), kChunkError);
  EXPECT_EQ(Values(*plug), before);
  bool equal = true;
  EXPECT_EQ(plug->WrapperCompareChunk(SFicPlugInChunk(foreignMaker), &equal), kChunkError);
  EXPECT_EQ(plug->WrapperCompareChunk(SFicPlugInChunk(foreignId), &equal), kChunkError);
  EXPECT_TRUE(equal);
}

TEST(StateChunk, SaveThenRestoreKeepsEveryValueAndRunsEveryHookInOrder) {
  MevoxPtr plug = MakeInstance();
  Automate(*plug, kRefLevel, -7.4);
  Automate(*plug, kStoreDrive2, 3.3);
  Automate(*plug, kRMS_Window, 1234);
  const std::vector<double> saved = Values(*plug);
  std::vector<uint8_t> bytes = Fetch(*plug);
  bool equal = false;
  EXPECT_EQ(plug->WrapperCompareChunk(SFicPlugInChunk(bytes), &equal), 0);
  EXPECT_TRUE(equal);
  Automate(*plug, kRefLevel, -30.0);
  Automate(*plug, kStoreDrive2, -3.0);
  EXPECT_EQ(plug->WrapperCompareChunk(SFicPlugInChunk(bytes), &equal), 0);
  EXPECT_FALSE(equal);
  EXPECT_EQ(plug->WrapperRestoreChunk(kPlugUniqueId, SFicPlugInChunk(bytes)), 0);
  EXPECT_EQ(Values(*plug), saved);
  EXPECT_EQ(Internals(*plug).mRefLevelDb, -7.4);  // the hooks ran

  // The hooks run for every index in order, each seeing every value already stored.
  StatePlug state;
  std::vector<uint8_t> chunk = MakeChunk(std::vector<double>(kNumParams, 7.0));
  EXPECT_EQ(state.WrapperRestoreChunk(kPlugUniqueId, SFicPlugInChunk(chunk)), 0);
  EXPECT_EQ(state.mCalls, AllIndices());
  EXPECT_EQ(state.mSeen, std::vector<double>(kNumParams, 7.0));
}

// The switches 29 to 34 are momentary: a restore sets them as saved but presses none of them,
// so the session comes back exactly as it was saved.
TEST(StateChunk, RestoreSetsTheSwitchesWithoutPressingThem) {
  MevoxPtr lone = MakeInstance();  // a sender on channel 1, which an automatic link would join
  MevoxPtr plug = MakeInstance();
  Automate(*plug, kLinkChannel, 3);
  Automate(*plug, kLevelMatch, kMatchManual);
  Automate(*plug, kPreGainDiffStore, 6.0);
  Automate(*plug, kGainDiffStore, 4.7);
  for (int id = kLinkChannelSet; id <= kBalanceGainDiff; ++id)
    plug->ParamAt(id)->mPlainValue = 1.0;
  Internals(*plug).mPreMaxLoudness = 0.5;
  const std::vector<double> saved = Values(*plug);
  std::vector<uint8_t> bytes = Fetch(*plug);

  EXPECT_EQ(plug->WrapperRestoreChunk(kPlugUniqueId, SFicPlugInChunk(bytes)), 0);
  EXPECT_EQ(Values(*plug), saved);
  bool equal = false;
  EXPECT_EQ(plug->WrapperCompareChunk(SFicPlugInChunk(bytes), &equal), 0);
  EXPECT_TRUE(equal);
  EXPECT_EQ(plug->Mode(), kReceiver);
  EXPECT_EQ(plug->LinkChannel(), 3);
  EXPECT_EQ(plug->PreGainDiffDb(), 6.0);
  EXPECT_EQ(plug->GainDiffDb(), 4.7);
  EXPECT_EQ(plug->PreMaxLoudness(), 0.5);  // no meter reset either
}

TEST(StateChunk, DataThatRunOutLeaveTheRestAndRunEveryHook) {
  // Whole values for the first `count` parameters, then `partial` stray bytes.
  const struct {
    int count;
    int partial;
  } kCases[] = {{0, 0}, {10, 0}, {10, 7}, {4, 3}, {34, 1}, {35, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.count << " values, " << c.partial << " bytes");
    StatePlug plug;
    const std::vector<double> before = Values(plug);
    std::vector<double> values;
    for (int i = 0; i < c.count; ++i) values.push_back(plug.ParamAt(i)->mMinimum + 1.0);
    std::vector<uint8_t> bytes = MakeChunk(values, c.partial);
    EXPECT_EQ(plug.WrapperRestoreChunk(kPlugUniqueId, SFicPlugInChunk(bytes)), 0);
    EXPECT_EQ(plug.mCalls, AllIndices());
    for (int i = 0; i < kNumParams; ++i) {
      const IParam* p = plug.ParamAt(i);
      if (i < c.count) EXPECT_EQ(p->Value(), p->mMinimum + 1.0) << i;
      else if (i == c.count) EXPECT_EQ(p->Value(), i == 4 ? 10.0 : 0.0) << i;
      else EXPECT_EQ(p->Value(), before[static_cast<size_t>(i)]) << i;
    }
  }
}

TEST(StateChunk, RestorePositionAndHeaderShorterThanItself) {
  MevoxPtr plug = MakeInstance(0);
  StateBuffer empty;
  EXPECT_EQ(plug->RestoreState(empty, 0), -1);
  StateBuffer full;
  for (int i = 0; i < 36; ++i) full.AppendDouble(0.0);
  EXPECT_EQ(plug->RestoreState(full, 0), 280);  // the 36th value is ignored
  // A total size below the header's restores as no data: parameter 0 takes 0.
  Automate(*plug, kMode, 1);
  std::vector<uint8_t> bytes = MakeChunk({1.0, 1.0});
  SFicPlugInChunk chunk(bytes);
  chunk.WriteInt32(SFicPlugInChunk::kTotalSizeAt, 20);
  EXPECT_EQ(plug->WrapperRestoreChunk(kPlugUniqueId, chunk), 0);
  EXPECT_EQ(plug->ParamAt(kMode)->Value(), 0.0);
  // A total size beyond the bytes handed over reads only those.
  chunk.WriteInt32(SFicPlugInChunk::kTotalSizeAt, 1 << 30);
  EXPECT_EQ(plug->WrapperRestoreChunk(kPlugUniqueId, chunk), 0);
  EXPECT_EQ(plug->ParamAt(kLinkChannel)->Value(), 1.0);
}

TEST(StateChunk, RestoreClampsWithoutRoundingAndKeepsTheValueForNaN) {
  MevoxPtr plug = MakeInstance(0);
  Automate(*plug, kRMS_Window, 500);
  std::vector<double> values = Values(*plug);
  const double inf = std::numeric_limits<double>::infinity();
  values[kRefLevel] = 12.0;                 // above 0
  values[kDriveFX] = -inf;
  values[kStoreDrive0] = inf;
  values[kGainDiffStore] = -1000.0;
  values[kRMS_Mode] = 2.5;                  // a choice keeps its fraction
  values[kSnapShot] = 1.5;                  // so does an integer
  values[kRMS_Window] = std::nan("");
  std::vector<uint8_t> bytes = MakeChunk(values);
  ASSERT_EQ(plug->WrapperRestoreChunk(kPlugUniqueId, SFicPlugInChunk(bytes)), 0);
  EXPECT_EQ(plug->ParamAt(kRefLevel)->Value(), 0.0);
  EXPECT_EQ(plug->ParamAt(kDriveFX)->Value(), -24.0);
  EXPECT_EQ(plug->ParamAt(kStoreDrive0)->Value(), 24.0);
  EXPECT_EQ(plug->ParamAt(kGainDiffStore)->Value(), -144.0);
  EXPECT_EQ(plug->ParamAt(kRMS_Mode)->Value(), 2.5);
  EXPECT_EQ(plug->ParamAt(kSnapShot)->Value(), 1.5);
  EXPECT_EQ(plug->ParamAt(kRMS_Window)->Value(), 500.0);
  EXPECT_EQ(plug->Snapshot(), 1);
}

TEST(StateChunk, CompareInSinglePrecision) {
  MevoxPtr plug = MakeInstance(0);
  // Parameter 14 (a snapshot gain) takes the values under test.
  const float near1000 = 1000.0f;
  const struct {
    double mine, theirs;
    bool equal;
  } kCases[] = {
      {0.0, 1e-05, true},  // just below the double 1e-05 in single precision
      {0.0, 2e-05, false},
      {near1000, std::nextafter(near1000, 2000.0f), false},  // about 6e-05 apart
      {140.0, 140.0, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.mine << " vs " << c.theirs);
    plug->ParamAt(kStorePostGain0)->mPlainValue = c.mine;
    std::vector<double> values = Values(*plug);
    values[kStorePostGain0] = c.theirs;
    std::vector<uint8_t> bytes = MakeChunk(values);
    bool equal = !c.equal;
    EXPECT_EQ(plug->WrapperCompareChunk(SFicPlugInChunk(bytes), &equal), 0);
    EXPECT_EQ(equal, c.equal);
  }
  // Beyond a parameter's range, as a compare sees any chunk's data.
  std::vector<double> data = Values(*plug);
  data[kStorePostGain0] = 1e10 + 1;
  plug->ParamAt(kStorePostGain0)->mPlainValue = 1e10;
  EXPECT_TRUE(plug->CompareStateWithChunk(data.data(), 0));
  data[kStorePostGain0] = std::nan("");
  EXPECT_FALSE(plug->CompareStateWithChunk(data.data(), 0));
  data[kStorePostGain0] = 1e300;  // beyond single precision: no undefined conversion
  EXPECT_FALSE(plug->CompareStateWithChunk(data.data(), 0));
  // Too short for every value: unequal, still answered.
  std::vector<uint8_t> shortChunk = MakeChunk(std::vector<double>(34, 0.0));
  bool equal = true;
  EXPECT_EQ(plug->WrapperCompareChunk(SFicPlugInChunk(shortChunk), &equal), 0);
  EXPECT_FALSE(equal);
}

TEST(StateChunk, SingleRoundingMatchesTheHardware) {
  EXPECT_EQ(ToSingle(1e300), std::numeric_limits<float>::infinity());
  EXPECT_EQ(ToSingle(-1e300), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(ToSingle(static_cast<double>(FLT_MAX) * (1 + 1e-9)), FLT_MAX);
  EXPECT_EQ(ToSingle(0.1), 0.1f);
  EXPECT_TRUE(std::isnan(ToSingle(std::nan(""))));
}

}  // namespace
