/*
 * Keeps one small file per started program under run/pids, named after the program and holding its
 * pid and a newline. write_pid_file creates the folder and writes atomically, and remove_pid_file
 * ignores a missing file. read_pid_files turns every .pid file into a record, giving pid 0 to any
 * whose contents are not one positive number, and sorts managers first.
 */
#include "pid_files.h"

#include "kelc/socket_access.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kelc::machine {

namespace fs = std::filesystem;

fs::path pid_dir(const fs::path& root) { return root / "run" / "pids"; }

void write_pid_file(const fs::path& root, std::string_view name, int pid) {
  kelc::create_folders(pid_dir(root));
  const fs::path file = pid_dir(root) / (std::string(name) + ".pid");
  if (!kelc::write_file_atomically(file, std::to_string(pid) + "\n")) throw std::runtime_error("cannot write " + file.string());
}

void remove_pid_file(const fs::path& root, std::string_view name) {
  std::error_code ignored;
  fs::remove(pid_dir(root) / (std::string(name) + ".pid"), ignored);
}

namespace {

int read_pid(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  int pid = 0;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, pid);
  // from_chars refuses leading spaces and empty text; "1234\n" gives 1234, while "12x" stops at x,
  // fails the check below and gives 0.
  if (ec != std::errc{} || pid <= 0) return 0;
  while (ptr != end && (*ptr == '\n' || *ptr == ' ')) ++ptr;
  return ptr == end ? pid : 0;
}

}  // namespace

std::vector<PidRecord> read_pid_files(const fs::path& root) {
  std::vector<PidRecord> records;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(pid_dir(root), ec)) {
    if (entry.path().extension() != ".pid") continue;
    records.push_back({entry.path().stem().string(), read_pid(entry.path())});
  }
  // Managers hold the emulators' serial lines: stop them first.
  std::sort(records.begin(), records.end(), [](const PidRecord& a, const PidRecord& b) {
    const bool a_manager = a.name.starts_with("nvtmgrd");
    const bool b_manager = b.name.starts_with("nvtmgrd");
    // Names starting with nvtmgrd come first, then by name within each group: fwemu-a,
    // nvtmgrd-usb, nvtmgrd-rs232 become nvtmgrd-rs232, nvtmgrd-usb, fwemu-a.
    if (a_manager != b_manager) return a_manager;
    return a.name < b.name;
  });
  return records;
}

}  // namespace kelc::machine
