/*
 * Sets up one epoll that waits on a signalfd for SIGTERM and SIGINT and on one watched descriptor.
 * run() blocks in epoll_wait and returns when a stop signal arrives or when the serve callback
 * returns false. The constructor blocks the signals before anything else, and watch() must be
 * called before run() for the descriptor to be served.
 */
#include "event_loop.h"

#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kelc::companion {

namespace {

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void add(int poller, int fd) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  if (::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event) != 0) fail("epoll_ctl");
}

}  // namespace

EventLoop::EventLoop() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  // Blocking comes before signalfd, so the signals queue for the descriptor instead of taking
  // their default action and ending the process.
  if (::sigprocmask(SIG_BLOCK, &stop_signals, nullptr) != 0) fail("sigprocmask");
  signals_ = ::signalfd(-1, &stop_signals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signals_ < 0) fail("signalfd");
  poller_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (poller_ < 0) {
    ::close(signals_);
    fail("epoll_create1");
  }
  // The descriptors are closed here because the destructor does not run when a constructor throws.
  try {
    add(poller_, signals_);
  } catch (...) {
    ::close(poller_);
    ::close(signals_);
    throw;
  }
}

EventLoop::~EventLoop() {
  ::close(poller_);
  ::close(signals_);
}

void EventLoop::watch(int fd, std::function<bool()> serve) {
  add(poller_, fd);
  watched_ = fd;
  serve_ = std::move(serve);
}

void EventLoop::run() {
  for (;;) {
    epoll_event events[2];
    // Room for two events, one per registered descriptor.
    const int ready = ::epoll_wait(poller_, events, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) fail("epoll_wait");
    for (int i = 0; i < ready; ++i) {
      // A stop signal ends the loop even when the watched descriptor is ready in the same batch;
      // the signal is never read off the signalfd.
      if (events[i].data.fd == signals_) return;
      if (events[i].data.fd == watched_ && serve_ && !serve_()) return;
    }
  }
}

}  // namespace kelc::companion
