// Runs one of the built programs (kelc, remove, ...) as a subprocess and
// collects what it printed and how it ended.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelc::test {

struct ProgramResult {
  int exit_code = -1;  // the exit status; 128 + signal when killed by one
  std::string out;
  std::string err;
};

// A program built beside the running test executable.
std::filesystem::path program_path(std::string_view name);

// Runs the program with the arguments (no shell), standard input from
// /dev/null. A program still running after the timeout is killed and
// std::runtime_error thrown.
ProgramResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                          std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace kelc::test

namespace kelc::test {

// A program left running while the test goes on (a follower, a server),
// its standard output collected; SIGTERM and a wait when it goes.
class BackgroundProgram {
 public:
  BackgroundProgram(const std::filesystem::path& program, const std::vector<std::string>& args);
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // Blocks until everything printed so far contains text; false when the
  // timeout passes or the program ends first.
  bool wait_for_output(std::string_view text, std::chrono::milliseconds timeout);
  const std::string& output() const { return output_; }
  // Ends it at once with the signal (SIGKILL: no exit sequence) and reaps it.
  void end_with(int signal);

 private:
  int pid_ = -1;
  int out_ = -1;
  std::string output_;
};

}  // namespace kelc::test
