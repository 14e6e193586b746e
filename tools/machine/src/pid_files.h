// run/pids/<name>.pid: which programs a machine's `up` started.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelc::machine {

struct PidRecord {
  std::string name;
  int pid = 0;
};

std::filesystem::path pid_dir(const std::filesystem::path& root);
void write_pid_file(const std::filesystem::path& root, std::string_view name, int pid);
void remove_pid_file(const std::filesystem::path& root, std::string_view name);
// Managers first, then emulators: the order to stop them in. Unreadable
// files are reported as pid 0.
std::vector<PidRecord> read_pid_files(const std::filesystem::path& root);

}  // namespace kelc::machine
