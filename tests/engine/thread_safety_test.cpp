// The kit's threads meeting on real instances: the host's audio thread renders a linked pair,
// the host's automation thread moves parameters, the editor's main thread clicks, rolls the
// wheel and redraws, and each editor's refresh thread calls the idle hook. Run under the thread
// sanitizer, any state shared without a lock or an atomic shows up here.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/mevox.h"
#include "kit/igraphics.h"
#include "kit/kit_controls.h"
#include "support/test_host.h"

namespace {

TEST(KitThreads, AudioAutomationEditorAndRefreshThreadsShareAPairSafely) {
  MevoxPtr sender = MakeInstance(256, 2, 48000.0);
  MevoxPtr receiver = MakeInstance(256, 2, 48000.0);
  ASSERT_TRUE(sender && receiver);
  std::atomic<int> edits{0};
  for (Mevox* plug : {sender.get(), receiver.get()}) {
    IGraphics* g = plug->GetGUI();
    g->mOpenUrlResponder = [](const char*) { return false; };
    // Kit controls over the editor, on top of whatever the layout made, so every point the
    // main thread clicks reaches a parameter that the other threads move as well.
    const int half = g->Width() / 2;
    g->AddControl(new IKnobControl(plug, IRECT(0, 0, half, g->Height()), kDriveFX));
    IBitmapStrip twoFrames;
    twoFrames.mFrameCount = 2;
    g->AddControl(new ISwitchControl(plug, half, 0, kABFX, twoFrames));
    g->GetControl(g->NumControls() - 1)->mHitRect = IRECT(half, 0, g->Width(), g->Height());
    plug->SetHostCallback([&edits](HostNotification kind, int, double) {
      if (kind == kHostEditBegin) ++edits;
    });
  }

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    std::vector<std::vector<float>> buffers(2, std::vector<float>(256));
    for (int n = 0; !stop; ++n) {
      for (auto& channel : buffers)
        for (size_t i = 0; i < channel.size(); ++i) channel[i] = ((i + n) % 64) / 64.0f - 0.5f;
      RenderInPlace(*sender, buffers);
      RenderInPlace(*receiver, buffers);
      ++blocks;
    }
  });
  std::thread automation([&] {
    for (int n = 0; !stop; ++n) {
      Automate(*receiver, kDriveFX, (n % 13) - 6.0);
      Automate(*receiver, kABFX, n % 2);
      Automate(*sender, kActive, (n / 3) % 2);
      sender->WrapperSetControl(1, (n % 17) == 0);  // master bypass now and then
      std::this_thread::yield();
    }
    sender->WrapperSetControl(1, 0.0);
  });

  // The main thread: a press and release, a wheel step and a redraw at points over the editor.
  IMouseMod left;
  left.leftButton = true;
  for (int pass = 0; pass < 2; ++pass) {
    for (Mevox* plug : {sender.get(), receiver.get()}) {
      IGraphics* g = plug->GetGUI();
      for (int y = 5; y < g->Height(); y += 23) {
        for (int x = 5; x < g->Width(); x += 29) {
          g->OnMouseDown(x, y, left);
          g->OnMouseDrag(x, y - 3, 0, -3, left);
          g->OnMouseUp(x, y - 3, IMouseMod());
          g->OnMouseWheel(x, y, IMouseMod(), pass ? -1 : 1);
          g->OnMouseOver(x, y, IMouseMod());
        }
        g->Tick();
      }
    }
  }
  while (blocks < 50) std::this_thread::yield();
  stop = true;
  automation.join();
  audio.join();
  EXPECT_GE(blocks, 50);
  EXPECT_GT(edits, 100);  // the clicks reached bound controls
}

}  // namespace
