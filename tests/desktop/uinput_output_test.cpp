// The uinput pointer: the evdev events it writes, read back through a pipe,
// and the real virtual device where this machine offers /dev/uinput.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "uinput_pointer_output.h"

namespace nvtmgr {
namespace {

struct Event {
  int type, code, value;
  bool operator==(const Event&) const = default;
};

// Reads whole input_event records until read returns less than one record; the pipe is
// non-blocking, so an empty pipe ends the loop instead of blocking. Timestamps are dropped so
// events compare by type, code and value alone.
std::vector<Event> drain(int fd) {
  std::vector<Event> events;
  input_event e{};
  while (::read(fd, &e, sizeof e) == static_cast<ssize_t>(sizeof e)) events.push_back({e.type, e.code, e.value});
  return events;
}

TEST(UinputPointer, WritesAbsoluteMovesAndButtonsAsEvdevEvents) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC), 0);
  {
    // The output's scope ends before the pipe is drained, so all of its writes are done by then.
    UinputPointerOutput output(pipe_fds[1], nullptr);
    const PixelRect screen{0, 0, 2560, 1024};
    // 2559 is the last pixel of a 2560-wide screen and must come out as 65535, the top of the
    // axis.
    output.move_to({2559, 0}, screen);
    output.button(PointerButton::Left, true);
    output.move_to({1280, 512}, screen);
    output.button(PointerButton::Left, false);
    output.button(PointerButton::Right, true);
  }
  // Every move or button change is closed by its own SYN_REPORT; 1280 × 65535 / 2559 ≈ 32780.3 and
  // 512 × 65535 / 1023 ≈ 32799.5 round to the values below.
  const std::vector<Event> expected{
      {EV_ABS, ABS_X, 65535}, {EV_ABS, ABS_Y, 0},     {EV_SYN, SYN_REPORT, 0},
      {EV_KEY, BTN_LEFT, 1},  {EV_SYN, SYN_REPORT, 0},
      // 1280 of 0..2559 and 512 of 0..1023, on 0..65535, rounded.
      {EV_ABS, ABS_X, 32780}, {EV_ABS, ABS_Y, 32800}, {EV_SYN, SYN_REPORT, 0},
      {EV_KEY, BTN_LEFT, 0},  {EV_SYN, SYN_REPORT, 0},
      {EV_KEY, BTN_RIGHT, 1}, {EV_SYN, SYN_REPORT, 0},
  };
  EXPECT_EQ(drain(pipe_fds[0]), expected);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST(UinputPointer, CreatesTheVirtualDeviceWhereUinputIsThere) {
  // Needs both read and write access; without them the test is skipped rather than failed.
  if (::access("/dev/uinput", R_OK | W_OK) != 0)
    GTEST_SKIP() << "no real uinput device here: /dev/uinput is missing or not writable";
  std::unique_ptr<PointerOutput> output;
  // Only checks that opening, moving and clicking do not throw; the device's events are not read
  // back.
  ASSERT_NO_THROW(output = open_uinput_pointer());
  output->move_to({10, 10}, {0, 0, 100, 100});
  output->button(PointerButton::Left, true);
  output->button(PointerButton::Left, false);
}

TEST(UinputPointer, AMissingDeviceIsReportedByName) {
  // Runs only where the node is absent; opening must then throw a runtime_error whose message
  // names the path.
  if (::access("/dev/uinput", F_OK) == 0) GTEST_SKIP() << "/dev/uinput exists here";
  try {
    open_uinput_pointer();
    FAIL() << "opened a uinput device that is not there";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/dev/uinput"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace nvtmgr
