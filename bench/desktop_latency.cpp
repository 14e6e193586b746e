// desktop_latency [--touches N]: touch-to-pointer latency on an X server.
//
// Starts Xvfb and a machine whose RS232 manager drives the server's pointer
// (XTest) from a controller on a serial line (a pty) whose far end is this
// program, then, N times each and interleaved in one run:
//   touch: from the controller's 5-byte report leaving for the line until a
//          client of the server sees the pointer move;
//   floor: the same client sending an XTest motion straight to the server
//          until it sees that move.
// Prints the median and 99th percentile of both.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "kelc/host.h"
#include "kelc/machine.h"

#include "fwemu/controller.h"

#include <pty.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSkipped = 77;  // ctest's SKIP_RETURN_CODE

// Xvfb on a free display; its number read from -displayfd.
class XvfbServer {
 public:
  XvfbServer() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int error = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (error != 0) {
      ::close(fds[0]);
      throw std::runtime_error("Xvfb is not installed");
    }
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number;
  }
  ~XvfbServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The far end of a real serial line (a pty) that the RS232 manager holds
// as its controller's port: the benchmark is the controller.
class ControllerLine {
 public:
  ControllerLine() {
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("no pty");
    ::close(slave);  // the manager opens it by name
    path_ = name;
  }
  ~ControllerLine() { ::close(master_); }
  const std::string& path() const { return path_; }
  void report(uint16_t x, uint16_t y) {
    const auto bytes = fwemu::touch_report(x, y, true);
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("cannot write the touch report");
  }

 private:
  int master_ = -1;
  std::string path_;
};

// Waits for the next pointer motion on the root window.
bool wait_for_motion(Display* display, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  XEvent event;
  while (true) {
    while (XPending(display) > 0) {
      XNextEvent(display, &event);
      if (event.type == MotionNotify) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
}

void drain(Display* display) {
  XSync(display, False);
  XEvent event;
  while (XPending(display) > 0) XNextEvent(display, &event);
}

struct Figures {
  double median_us = 0;
  double p99_us = 0;
};

Figures figures(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double q) {
    return samples[std::min(samples.size() - 1, static_cast<size_t>(q * static_cast<double>(samples.size())))];
  };
  return {at(0.5), at(0.99)};
}

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

int run(int touches) {
  std::unique_ptr<XvfbServer> server;
  try {
    server = std::make_unique<XvfbServer>();
  } catch (const std::exception& e) {
    std::printf("skipped: %s\n", e.what());
    return kSkipped;
  }
  ::setenv("DISPLAY", server->display().c_str(), 1);
  const fs::path root = fs::temp_directory_path() / ("kelc-latency-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fwemu::MachineDescription description;
  description.pointer = fwemu::PointerOutputKind::X11;
  ControllerLine line;
  fwemu::ControllerDescription controller;
  controller.name = "RS232_DEVICE0";
  controller.interface = fwemu::Interface::Rs232;
  controller.attach = fwemu::Attach::Tty;
  controller.device = line.path();
  description.controllers.push_back(controller);
  kelc::machine::up(root, description, kelc::machine::own_bin_dir(), {.detach = false});

  Display* display = XOpenDisplay(server->display().c_str());
  XSelectInput(display, DefaultRootWindow(display), PointerMotionMask);

  std::vector<double> touch_us, floor_us;
  int lost = 0;
  for (int i = 0; i < touches; ++i) {
    drain(display);
    const uint16_t raw = (i % 2 == 0) ? 1000 : 3000;
    auto start = Clock::now();
    line.report(raw, raw);
    if (wait_for_motion(display, std::chrono::seconds(2))) touch_us.push_back(micros(Clock::now() - start));
    else ++lost;

    drain(display);
    const int px = (i % 2 == 0) ? 100 : 1800;
    start = Clock::now();
    XTestFakeMotionEvent(display, -1, px, px / 2, CurrentTime);
    XFlush(display);
    if (wait_for_motion(display, std::chrono::seconds(2))) floor_us.push_back(micros(Clock::now() - start));
    else ++lost;
  }
  XCloseDisplay(display);
  kelc::machine::down(root);
  fs::remove_all(root);
  if (touch_us.empty() || floor_us.empty()) {
    std::printf("no pointer motion was seen\n");
    return 1;
  }
  const Figures touch = figures(touch_us), floor = figures(floor_us);
  std::printf("touch-to-pointer over %zu touches: median %.0f us, p99 %.0f us\n", touch_us.size(), touch.median_us,
              touch.p99_us);
  std::printf("XTest floor over %zu moves:      median %.0f us, p99 %.0f us\n", floor_us.size(), floor.median_us,
              floor.p99_us);
  std::printf("median ratio %.2f (goal: 2 or less)%s\n", touch.median_us / floor.median_us,
              lost ? (", " + std::to_string(lost) + " moves not seen").c_str() : "");
  return lost == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int touches = 1000;
  if (argc == 3 && std::string(argv[1]) == "--touches") touches = std::max(1, std::atoi(argv[2]));
  else if (argc != 1) {
    std::fprintf(stderr, "usage: desktop_latency [--touches N]\n");
    return 2;
  }
  try {
    return run(touches);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "desktop_latency: %s\n", e.what());
    return 1;
  }
}
