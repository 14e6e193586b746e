/*
 * Sends touches out as a virtual evdev pointer. open_uinput_pointer creates the device, with
 * absolute X/Y axes over 0..kAbsMax and the left and right buttons, and passes its descriptor and
 * an owner that tears it down to UinputPointerOutput. move_to scales a desktop pixel into that
 * axis range, and button sends a press or release. Both hand their events, closed by SYN_REPORT,
 * to write_events.
 */
#include "uinput_pointer_output.h"

#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace nvtmgr {
namespace {

constexpr const char* kUinputPath = "/dev/uinput";

// Rounds to the nearest axis step so the first pixel maps to 0 and the last to kAbsMax. For
// example, width 1920 and pixel 960 give (960 * 65535 + 959) / 1919 = 32785. A length of 0 or 1
// returns 0 rather than dividing by zero, and int64 keeps offset * 65535 from overflowing.
int scaled(int32_t pixel, int32_t start, int32_t length) {
  if (length <= 1) return 0;
  const int64_t offset = std::clamp<int64_t>(pixel - start, 0, length - 1);
  return static_cast<int>((offset * UinputPointerOutput::kAbsMax + (length - 1) / 2) / (length - 1));
}

}  // namespace

UinputPointerOutput::UinputPointerOutput(int event_fd, std::shared_ptr<void> device)
    : fd_(event_fd), device_(std::move(device)) {}

void UinputPointerOutput::write_events(std::initializer_list<std::array<int, 3>> events) {
  std::vector<input_event> batch;
  timeval now{};
  ::gettimeofday(&now, nullptr);
  // Every event of one batch carries the same timestamp.
  for (const auto& [type, code, value] : events) {
    input_event e{};
    e.input_event_sec = now.tv_sec;
    e.input_event_usec = now.tv_usec;
    e.type = static_cast<uint16_t>(type);
    e.code = static_cast<uint16_t>(code);
    e.value = value;
    batch.push_back(e);
  }
  const auto* bytes = reinterpret_cast<const char*>(batch.data());
  size_t left = batch.size() * sizeof(input_event);
  // A partial write sends the remainder, and EINTR retries. Any other failure logs and drops the
  // rest of the batch, so the pointer can miss one move or click.
  while (left > 0) {
    const ssize_t n = ::write(fd_, bytes, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fprintf(stderr, "nvtmgrd: cannot write pointer events: %s\n", std::strerror(errno));
      return;
    }
    bytes += n;
    left -= static_cast<size_t>(n);
  }
}

void UinputPointerOutput::move_to(PixelPoint at, const PixelRect& screen) {
  write_events({{EV_ABS, ABS_X, scaled(at.x, screen.left, screen.width)},
                {EV_ABS, ABS_Y, scaled(at.y, screen.top, screen.height)},
                {EV_SYN, SYN_REPORT, 0}});
}

void UinputPointerOutput::button(PointerButton button, bool down) {
  write_events({{EV_KEY, button == PointerButton::Left ? BTN_LEFT : BTN_RIGHT, down ? 1 : 0}, {EV_SYN, SYN_REPORT, 0}});
}

std::unique_ptr<PointerOutput> open_uinput_pointer() {
  const int uinput = ::open(kUinputPath, O_RDWR | O_CLOEXEC);
  if (uinput < 0)
    throw std::runtime_error(std::string("pointer uinput: cannot open ") + kUinputPath + ": " + std::strerror(errno));
  libevdev* dev = libevdev_new();
  libevdev_set_name(dev, "Velqor touch panel pointer");
  libevdev_enable_event_type(dev, EV_ABS);
  input_absinfo axis{};
  axis.maximum = UinputPointerOutput::kAbsMax;
  libevdev_enable_event_code(dev, EV_ABS, ABS_X, &axis);
  libevdev_enable_event_code(dev, EV_ABS, ABS_Y, &axis);
  libevdev_enable_event_type(dev, EV_KEY);
  libevdev_enable_event_code(dev, EV_KEY, BTN_LEFT, nullptr);
  libevdev_enable_event_code(dev, EV_KEY, BTN_RIGHT, nullptr);
  libevdev_uinput* device = nullptr;
  const int rc = libevdev_uinput_create_from_device(dev, uinput, &device);
  // The created device keeps its own copy of the description, so the template can be freed here.
  libevdev_free(dev);
  if (rc != 0) {
    ::close(uinput);
    throw std::runtime_error(std::string("pointer uinput: cannot create the device: ") + std::strerror(-rc));
  }
  const int fd = libevdev_uinput_get_fd(device);
  // The deleter runs when the last holder goes. It destroys the device and then closes the uinput
  // descriptor, which the library leaves open because the caller supplied it.
  std::shared_ptr<void> owner(device, [uinput](void* d) {
    libevdev_uinput_destroy(static_cast<libevdev_uinput*>(d));
    ::close(uinput);
  });
  return std::make_unique<UinputPointerOutput>(fd, std::move(owner));
}

}  // namespace nvtmgr
