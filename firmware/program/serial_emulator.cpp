/*
 * Runs the single-threaded event loop that joins the pty line, the control socket and its clients
 * to one Controller. Bytes from the line go to Controller::receive, and control requests go
 * through handle_control_request. After every wake-up, send_due takes the replies the controller
 * has started, spaces their bytes at the controller's baud in line_out_, writes those whose time
 * has come and re-arms the timerfd for the next one. SIGTERM and SIGINT, already blocked by the
 * caller, arrive through a signalfd and end the loop. All times come from the monotonic line
 * clock.
 */
#include "serial_emulator.h"

#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace fwemu {
namespace {

// Takes errno as it stands, so it must be called straight after the failing call, before anything
// else can change errno.
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

uint64_t line_clock_us() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // Whole seconds become microseconds and the nanoseconds are cut to microseconds: 2 s and 500,000
  // ns give 2,000,500 µs.
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

uint64_t line_clock_ms() { return line_clock_us() / 1000u; }

SerialEmulator::SerialEmulator(Controller& controller, SerialHost& line, ControlSocket& control)
    : controller_(controller), line_(line), control_(control) {
  epoll_.reset(::epoll_create1(EPOLL_CLOEXEC));
  if (!epoll_) fail("epoll_create1");
  timer_.reset(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  if (!timer_) fail("timerfd_create");
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGINT);
  signals_.reset(::signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC));
  if (!signals_) fail("signalfd");
  add(line_.master_fd(), EPOLLIN);
  add(control_.listen_fd(), EPOLLIN);
  add(timer_.get(), EPOLLIN);
  add(signals_.get(), EPOLLIN);
}

void SerialEmulator::add(int fd, uint32_t events) {
  epoll_event ev{};
  ev.events = events;
  ev.data.fd = fd;
  if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &ev) != 0) fail("epoll_ctl");
}

int SerialEmulator::run() {
  epoll_event events[16];
  for (;;) {
    // Blocks with no timeout; the timerfd is what wakes the loop for bytes and replies due later.
    // At most 16 events come per wait, and the rest are reported on the next pass.
    const int n = ::epoll_wait(epoll_.get(), events, 16, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("epoll_wait");
    }
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      // A signal ends the loop at once, even when other events of this batch have not been handled
      // yet.
      if (fd == signals_.get()) return 0;
      if (fd == line_.master_fd()) on_line();
      else if (fd == control_.listen_fd()) accept_clients();
      else if (fd == timer_.get()) {
        // Reading the expiration count clears the timerfd's readiness; otherwise level-triggered
        // epoll would report it again on every wait.
        uint64_t expirations;
        [[maybe_unused]] const auto r = ::read(timer_.get(), &expirations, sizeof expirations);
      } else {
        on_control_client(fd);
      }
    }
    // Runs after every wake-up, whatever caused it, so replies queued by a frame or a touch are
    // scheduled and the timer re-armed in the same pass.
    send_due();
  }
}

void SerialEmulator::on_line() {
  const auto bytes = line_.read_available();
  if (!bytes.empty()) controller_.receive(bytes, line_clock_ms());
}

void SerialEmulator::accept_clients() {
  // accept_client hands back an empty UniqueFd when nobody is waiting, which ends the loop; each
  // accepted client is watched for requests.
  for (UniqueFd client = control_.accept_client(); client; client = control_.accept_client()) {
    add(client.get(), EPOLLIN);
    clients_.push_back(std::move(client));
  }
}

void SerialEmulator::on_control_client(int fd) {
  const bool alive = ControlSocket::serve(
      fd, [&](std::string_view request) { return handle_control_request(controller_, request, line_clock_ms()); });
  if (alive) return;
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr);
  std::erase_if(clients_, [&](const UniqueFd& c) { return c.get() == fd; });
}

void SerialEmulator::send_due() {
  const uint64_t now = line_clock_us();
  const uint32_t baud = controller_.description().baud;
  for (Output& output : controller_.take_started(now)) {
    // Example at 9600 baud: line_time_us(1, 9600) is 1042 µs. A 5-byte reply starting at 1,000,000
    // µs on an idle line has its bytes arrive at 1,001,042, 1,002,084 and so on, and line_free_us_
    // becomes 1,005,210. A reply started meanwhile waits behind it.
    uint64_t at = std::max(output.start_us, line_free_us_);
    for (const uint8_t b : output.bytes) {
      at += line_time_us(1, baud);
      line_out_.push_back({at, b});
    }
    line_free_us_ = at;
  }
  std::vector<uint8_t> arrived;
  while (!line_out_.empty() && line_out_.front().arrives_us <= now) {
    arrived.push_back(line_out_.front().value);
    line_out_.pop_front();
  }
  if (!arrived.empty()) line_.send(arrived);
  // Sleep until the next byte or reply; a zeroed timer stays quiet.
  std::optional<uint64_t> next = controller_.next_start_us();
  if (!line_out_.empty()) next = std::min(next.value_or(UINT64_MAX), line_out_.front().arrives_us);
  itimerspec when{};
  if (next) {
    // A zero wait would disarm the timer, so the wait is at least 1 µs and a time already past
    // fires at once. With nothing pending, when stays zeroed and the timer is disarmed.
    const uint64_t wait = std::max<uint64_t>(*next > now ? *next - now : 0, 1);
    when.it_value.tv_sec = static_cast<time_t>(wait / 1'000'000);
    when.it_value.tv_nsec = static_cast<long>((wait % 1'000'000) * 1000);
  }
  if (::timerfd_settime(timer_.get(), 0, &when, nullptr) != 0) fail("timerfd_settime");
}

}  // namespace fwemu
