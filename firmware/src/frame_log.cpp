/*
 * Writes controller traffic to a log file, one text line per frame: the controller name, a
 * direction word, then each byte as two upper-case hex digits. frame_log_line builds the text.
 * FrameLog owns a descriptor, opened for appending when it is constructed, and gives each line to
 * a single write. A moved-from log holds -1, and append on it does nothing.
 */
#include "fwemu/frame_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace fwemu {

std::string frame_log_line(std::string_view controller, std::string_view direction,
                           std::span<const uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string line;
  // Each byte takes three characters (a blank and two digits). The extra 3 cover the blank after
  // the controller name and the newline, with one to spare.
  line.reserve(controller.size() + direction.size() + 3 * bytes.size() + 3);
  line.append(controller).append(" ").append(direction);
  for (const uint8_t b : bytes) {
    line.push_back(' ');
    // High nibble first, so 0x0A prints as "0A".
    line.push_back(kHex[b >> 4]);
    line.push_back(kHex[b & 0xF]);
  }
  line.push_back('\n');
  return line;
}

FrameLog::FrameLog(std::filesystem::path path, std::string controller)
    : controller_(std::move(controller)),
      fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644)) {
  // A failed open throws, so a constructed log always starts with an open descriptor.
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
}

FrameLog::FrameLog(FrameLog&& other) noexcept
    : controller_(std::move(other.controller_)), fd_(std::exchange(other.fd_, -1)) {}

FrameLog& FrameLog::operator=(FrameLog&& other) noexcept {
  if (this != &other) {
    // Closes the descriptor this log held before taking the other's, so it is not left open.
    if (fd_ >= 0) ::close(fd_);
    controller_ = std::move(other.controller_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FrameLog::~FrameLog() {
  if (fd_ >= 0) ::close(fd_);
}

void FrameLog::append(std::string_view direction, std::span<const uint8_t> bytes) {
  if (fd_ < 0) return;
  // One write per line: with O_APPEND the line lands whole even when other
  // processes append to the same file.
  const std::string line = frame_log_line(controller_, direction, bytes);
  ssize_t n;
  do {
    // Only EINTR repeats the write; any other result ends the loop and append reports nothing.
    n = ::write(fd_, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
}

}  // namespace fwemu
