#include "serial_link.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace nvtmgr {

SerialLink::SerialLink(EventLoop& loop, std::string controller_name, int com)
    : loop_(loop), name_(std::move(controller_name)), com_(com) {
  open_port(com_, baud_, port_, watch_);
}

bool SerialLink::open_port(int com, uint32_t baud, kelc::SerialPort& port, EventLoop::Watch& watch) {
  const std::string settings = std::to_string(baud) + ",n,8,1";
  if (!port.open_com(com, settings)) {
    std::fprintf(stderr, "nvtmgrd: %s: cannot open COM%d: %s\n", name_.c_str(), com,
                 port.last_error_text().c_str());
    return false;
  }
  watch = loop_.watch(port.fd(), EPOLLIN, [this](uint32_t events) { on_ready(events); });
  return true;
}

void SerialLink::close_port() {
  watch_.reset();
  port_.close();
  pending_.clear();
}

void SerialLink::on_ready(uint32_t events) {
  if ((events & EPOLLOUT) && !send_pending()) {
    std::fprintf(stderr, "nvtmgrd: %s: cannot write to COM%d; port closed\n", name_.c_str(), com_);
    close_port();
    return;
  }
  if (!(events & (EPOLLIN | EPOLLHUP | EPOLLERR))) return;
  std::vector<uint8_t> bytes = port_.read_available();
  deliver(bytes);
  // A line whose other end went away would wake the loop for ever; close it
  // and wait for a caller to reopen the port.
  if (bytes.empty() && (events & (EPOLLHUP | EPOLLERR))) {
    std::fprintf(stderr, "nvtmgrd: %s: COM%d went away; port closed\n", name_.c_str(), com_);
    close_port();
  }
}

bool SerialLink::send_pending() {
  size_t sent = 0;
  bool failed = false;
  while (sent < pending_.size()) {
    const ssize_t n = ::write(port_.fd(), pending_.data() + sent, pending_.size() - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    failed = !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    break;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(sent));
  if (failed) return false;
  watch_.update(pending_.empty() ? EPOLLIN : EPOLLIN | EPOLLOUT);
  return true;
}

WriteResult SerialLink::write(std::span<const uint8_t> frame) {
  if (!port_.is_open()) return WriteResult::NotConnected;
  if (pending_.size() + frame.size() > kMaxPending) return WriteResult::Failed;
  pending_.insert(pending_.end(), frame.begin(), frame.end());
  if (send_pending()) return WriteResult::Written;
  pending_.clear();
  return WriteResult::Failed;
}

bool SerialLink::reopen_port() {
  if (port_.is_open()) return true;
  return open_port(com_, baud_, port_, watch_);
}

bool SerialLink::change_port(int com, uint32_t baud) {
  // Release first: the same line may be asked for again at another speed,
  // and a line is held exclusively.
  const bool was_open = port_.is_open();
  close_port();
  kelc::SerialPort moved;
  EventLoop::Watch moved_watch;
  if (!open_port(com, baud, moved, moved_watch)) {
    if (was_open) open_port(com_, baud_, port_, watch_);
    return false;
  }
  // The watch calls back this link, not the port object, so it survives the move.
  port_ = std::move(moved);
  watch_ = std::move(moved_watch);
  com_ = com;
  baud_ = baud;
  return true;
}

}  // namespace nvtmgr
