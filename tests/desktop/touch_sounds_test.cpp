// Touch-down and touch-up sounds: the managers beep with their buzzer
// settings, whatever the pointer output (here none).
#include <gtest/gtest.h>

#include <kelapi/kelapi.h>

#include <fstream>
#include <string>

#include "test_machine.h"

namespace desktop::test {
namespace {

// Reads all of run/beep.log under the machine's root; a log that cannot be opened gives an empty
// string, the same as a log with no beeps.
std::string beeps(const kelc::test::TestMachine& machine) {
  std::ifstream in(machine.root() / "run" / "beep.log");
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(TouchSounds, DownAndUpSoundsBeepWithTheBuzzerSettings) {
  kelc::test::TestMachine machine(R"({"virtual_clock": false, "controllers": [{"name": "USB_DEVICE0"}]})");
  ASSERT_EQ(GetExistControllers(), 1);
  const int handle = OpenController("USB_DEVICE0");
  machine.control("USB_DEVICE0", {{"cmd", "tap"}, {"x", 100}, {"y", 100}});
  EXPECT_EQ(beeps(machine), "") << "sounds are off by default";

  ASSERT_EQ(EnableDownSound(handle, 1), 1);
  machine.control("USB_DEVICE0", {{"cmd", "tap"}, {"x", 100}, {"y", 100}});
  // Only the down sound is on, so one tap adds one line.
  EXPECT_EQ(beeps(machine), "beep 1000 10\n");
  ASSERT_EQ(EnableUpSound(handle, 1), 1);
  machine.control("USB_DEVICE0", {{"cmd", "tap"}, {"x", 100}, {"y", 100}});
  // With both sounds on, the third tap adds a down and an up line to the earlier single line,
  // giving three.
  EXPECT_EQ(beeps(machine), "beep 1000 10\nbeep 1000 10\nbeep 1000 10\n");
  CloseController(handle);
}

}  // namespace
}  // namespace desktop::test
