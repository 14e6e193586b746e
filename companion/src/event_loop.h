// The one loop a companion program runs: its socket and a signalfd for the
// stop signals (SIGTERM, SIGINT) in one epoll; nothing runs while nobody
// sends.
#pragma once

#include <functional>

namespace kelc::companion {

class EventLoop {
 public:
  // Blocks the stop signals first, so a stop request is never lost.
  // Throws std::system_error when the loop cannot be set up.
  EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;
  ~EventLoop();

  // serve is called whenever fd is readable; it returns false to end the
  // loop. run() returns when a stop signal came or serve said so.
  void watch(int fd, std::function<bool()> serve);
  void run();

 private:
  int poller_ = -1;
  int signals_ = -1;
  int watched_ = -1;
  std::function<bool()> serve_;
};

}  // namespace kelc::companion
