// A fresh machine root per test and the programs started in it: the device
// manager daemon (and, for the serial line, the firmware emulator), each
// started with --notify-fd and waited for until it says "ready".
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace drivers_test {

enum class Clock { Virtual, Real };

// A temporary root with run/machine.json; this process is pointed at it.
class TestRoot {
 public:
  explicit TestRoot(nlohmann::json description, Clock clock = Clock::Virtual);
  ~TestRoot();
  TestRoot(const TestRoot&) = delete;
  TestRoot& operator=(const TestRoot&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string read_file(const std::filesystem::path& relative) const;  // "" when missing

 private:
  std::filesystem::path path_;
};

// A program from the test binary's folder, started with --notify-fd.
class ReadyProcess {
 public:
  // Throws std::runtime_error when the program ends or stays silent instead
  // of saying "ready".
  ReadyProcess(const std::string& program, std::vector<std::string> args);
  ~ReadyProcess();
  ReadyProcess(const ReadyProcess&) = delete;
  ReadyProcess& operator=(const ReadyProcess&) = delete;

  // SIGTERM and wait; the exit status (128 + signal when killed by one).
  int stop();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// nvtmgrd --role <role> --root <root>
class DaemonProcess : public ReadyProcess {
 public:
  DaemonProcess(const TestRoot& root, const std::string& role)
      : ReadyProcess("nvtmgrd", {"--role", role, "--root", root.path().string()}) {}
};

std::filesystem::path program_path(const std::string& name);

// Runs a program to its end (standard output and error discarded); its exit status.
int run_to_exit(const std::string& program, const std::vector<std::string>& args);

// A machine description with these controllers.
nlohmann::json machine(nlohmann::json controllers, bool older_numbering = false);

}  // namespace drivers_test
