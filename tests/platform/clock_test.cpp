#include <gtest/gtest.h>
#include <kelc/host.h>

#include <windows.h>

#include "fresh_root.h"

namespace kelc::test {
namespace {

using ClockTest = PlatformTest;

TEST_F(ClockTest, VirtualSleepReturnsAtOnceAndIsSharedWithOtherProcesses) {
  enable_virtual_clock(root_.path());
  ASSERT_TRUE(virtual_clock_enabled());
  EXPECT_EQ(now_ms(), 0u);
  Sleep(1500);
  EXPECT_EQ(now_ms(), 1500u);
  EXPECT_EQ(GetTickCount64(), 1500u);
  EXPECT_EQ(GetTickCount(), 1500u);

  // The child sees the parent's time and its sleeps move the parent's.
  EXPECT_EQ(run_in_child([] {
              if (now_ms() != 1500) return 1;
              Sleep(250);
              return 0;
            }),
            0);
  EXPECT_EQ(now_ms(), 1750u);

  // Enabling again does not turn running time back.
  enable_virtual_clock(root_.path());
  EXPECT_EQ(now_ms(), 1750u);
}

TEST_F(ClockTest, ClockModeFollowsTheMachineRoot) {
  EXPECT_FALSE(virtual_clock_enabled());
  {
    FreshRoot virtual_machine;
    enable_virtual_clock(virtual_machine.path());
    advance_ms(40);
    EXPECT_EQ(now_ms(), 40u);
  }
  EXPECT_FALSE(virtual_clock_enabled());
  // Real time: Sleep really waits, measured on the monotonic clock.
  const uint64_t before = now_ms();
  Sleep(20);
  EXPECT_GE(now_ms() - before, 20u);
}

}  // namespace
}  // namespace kelc::test
