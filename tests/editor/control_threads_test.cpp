// What other threads write into the editor's controls while the main thread paints and clicks:
// the audio thread pushes values and snapshot marks under the instance mutex, the refresh
// thread rewrites the channel menu's occupancy and role without any lock. Meant for the
// ThreadSanitizer build, which reports any of these fields that is not read and written whole.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "editor/click_controls.h"
#include "editor/link_channel_menu.h"
#include "editor/switch_controls.h"
#include "support/controls_fixture.h"

namespace {

using ControlThreadsTest = ProgramEditorTest;

TEST_F(ControlThreadsTest, PushesMarksAndOccupancyFromOtherThreadsDoNotRaceThePainting) {
  constexpr int kFlags = 257;
  std::atomic<bool> senders[kFlags] = {};
  std::atomic<bool> receivers[kFlags] = {};
  const IBitmapStrip strip = PaintedStrip(20, 20, NumberedColors(3));
  const int latency = g->AddControl(new IClickControl1(plug.get(), 0, 0, 40, strip));
  auto* selector = new IRadioButtonsControl_4_Special(plug.get(), IRECT(0, 40, 160, 70), kTestLevel,
                                                      strip, strip, strip, strip);
  g->AddControl(selector);
  const IText style = WhiteText(14);
  const IBitmapStrip field = SizedStrip(40, 22, 1);
  auto* menu = new IMyPopupMenuChannel(plug.get(), 200, 0, kTestLink, &field, &style, senders,
                                       receivers, kFlags);
  g->AddControl(menu);
  MenuRecorder menus;
  menus.Install(g);

  std::atomic<bool> stop{false};
  std::thread audio([&] {
    for (int i = 0; !stop.load(); ++i) {
      {
        std::lock_guard<std::recursive_mutex> lock(plug->mStateLock);
        g->PushValueToControl(latency, i % 2);
        g->PushParameterToControls(kTestLevel, (i % 4) / 3.0, true);
        selector->SetSlotFilled(i % 4, i % 3 == 0);
      }
      std::this_thread::yield();
    }
  });
  std::thread refresh([&] {
    for (int i = 0; !stop.load(); ++i) {
      senders[i % kFlags].store(i % 2 == 0, std::memory_order_relaxed);
      receivers[(i * 7) % kFlags].store(i % 3 == 0, std::memory_order_relaxed);
      menu->mOwnRole.store(i % 2, std::memory_order_relaxed);
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 300; ++i) {
    g->Tick();
    if (i % 30 == 0) Click(g, 210, 10);  // builds the channel menu from the flags
  }
  stop = true;
  audio.join();
  refresh.join();
  EXPECT_EQ(menus.shown, 10);
  EXPECT_EQ(menus.last.NumItems(), 33);
}

}  // namespace
