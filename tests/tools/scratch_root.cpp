/*
 * Gives a test its own temporary folder with a root/ inside it, runs kelc against that root, and
 * tears the machine down afterwards. The constructor marks this process as child subreaper and
 * makes both folders. kelc() appends --root, so each call targets this root. The destructor reads
 * the pids under run/pids, asks kelc to bring the machine down, reaps those pids and removes the
 * folder.
 */
#include "scratch_root.h"

#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace kelc::test {

namespace fs = std::filesystem;

ScratchRoot::ScratchRoot() {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::string pattern = (fs::temp_directory_path() / "kelc-tool-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder " + pattern);
  folder_ = pattern;
  path_ = folder_ / "root";
  fs::create_directories(path_);
}

ScratchRoot::~ScratchRoot() {
  // Collected before the shutdown call, so the reaping below covers them.
  const auto pids = recorded_pids();
  try {
    kelc({"machine", "down"});
  } catch (...) {
  }
  // WNOHANG reaps only pids that have already exited and never blocks.
  for (int pid : pids) ::waitpid(pid, nullptr, WNOHANG);
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

ProgramResult ScratchRoot::kelc(std::vector<std::string> args) const {
  args.insert(args.end(), {"--root", path_.string()});
  return run_program(program_path("kelc"), args);
}

std::vector<std::string> ScratchRoot::frames(const std::string& controller) const {
  const auto result = kelc({"frames", controller});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> lines;
  std::istringstream in(result.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

fs::path ScratchRoot::write_file(const std::string& name, const std::string& text) const {
  const fs::path file = folder_ / name;
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

std::vector<int> ScratchRoot::recorded_pids() const {
  std::vector<int> pids;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(path_ / "run" / "pids", ec)) {
    std::ifstream in(entry.path());
    int pid = 0;
    if (in >> pid) pids.push_back(pid);
  }
  return pids;
}

bool process_gone(int pid) {
  ::waitpid(pid, nullptr, WNOHANG);
  return !fs::exists("/proc/" + std::to_string(pid));
}

}  // namespace kelc::test
