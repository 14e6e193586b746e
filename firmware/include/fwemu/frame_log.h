// A controller's frame log: one line per frame received or bytes sent,
// "<CONTROLLER> rx 01 55 54 0D". Each line is a single append, so several
// processes may share the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace fwemu {

std::string frame_log_line(std::string_view controller, std::string_view direction,
                           std::span<const uint8_t> bytes);

class FrameLog {
 public:
  // Throws std::system_error when the file cannot be opened.
  FrameLog(std::filesystem::path path, std::string controller);
  FrameLog(FrameLog&& other) noexcept;
  FrameLog& operator=(FrameLog&& other) noexcept;
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;
  ~FrameLog();

  void received(std::span<const uint8_t> bytes) { append("rx", bytes); }
  void sent(std::span<const uint8_t> bytes) { append("tx", bytes); }

 private:
  void append(std::string_view direction, std::span<const uint8_t> bytes);

  std::string controller_;
  int fd_ = -1;
};

}  // namespace fwemu
