// The companions' record of the messages and control codes they received:
// one line each in root/run/companion.log, appended in one write each so
// several companions (the window, the service, the right-button program)
// can share the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include <windows.h>

namespace kelc::companion {

// "copydata 222", "command 132 0", "show 5", "destroy", ...
std::string describe_message(UINT msg, WPARAM wparam, LPARAM lparam,
                             std::span<const uint8_t> copydata);

// "control 222": a control code the service was sent.
std::string describe_control(DWORD control);

class MessageLog {
 public:
  // Throws std::system_error when the file cannot be opened.
  explicit MessageLog(const std::filesystem::path& file);
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;
  ~MessageLog();

  bool append(std::string line);

 private:
  int fd_ = -1;
};

}  // namespace kelc::companion
