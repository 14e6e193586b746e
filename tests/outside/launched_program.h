// An outside program started the way the configuration utility starts it:
// CreateProcessA of the host with a command line, a working directory and a
// window style. Its standard output and error are caught so a test can
// follow what it says (the calibration programs publish their targets there)
// and its exit code read when it ends.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <windows.h>

namespace outside::test {

class LaunchedProgram {
 public:
  // Throws std::runtime_error when the host cannot start it.
  LaunchedProgram(const std::string& command_line, const std::filesystem::path& working_directory,
                  WORD show_window = SW_SHOWNORMAL);
  ~LaunchedProgram();  // a program still running is ended
  LaunchedProgram(const LaunchedProgram&) = delete;
  LaunchedProgram& operator=(const LaunchedProgram&) = delete;

  // The first line printed since the last call that starts with `prefix`;
  // nullopt when the timeout passes or the program ends first.
  std::optional<std::string> wait_for_line(std::string_view prefix, std::chrono::milliseconds timeout);
  // The exit code once the program has ended; nullopt after the timeout.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
  const std::string& output() const { return output_; }

 private:
  bool read_some(std::chrono::milliseconds timeout);

  PROCESS_INFORMATION process_{};
  int out_ = -1;
  std::string output_;
  size_t consumed_ = 0;  // lines before this offset were already handed out
};

// Runs the program to its end and returns its exit code (-1 on timeout).
int run_to_end(const std::string& command_line, const std::filesystem::path& working_directory,
               std::string* output = nullptr, std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace outside::test
