// A fresh machine root that kelc itself brings up (as a user would), and
// what the tests look at from outside: kelc runs, pid files, processes.
#pragma once

#include "run_program.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kelc::test {

class ScratchRoot {
 public:
  // Also makes this process the reaper of orphaned machine programs, so a
  // stopped program leaves no zombie behind to be mistaken for a live one.
  ScratchRoot();
  ~ScratchRoot();  // kelc machine down, then the folder goes
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // kelc ARGS --root ROOT
  ProgramResult kelc(std::vector<std::string> args) const;
  // kelc frames CONTROLLER, a line each.
  std::vector<std::string> frames(const std::string& controller) const;
  // A file beside the root (descriptions and the like).
  std::filesystem::path write_file(const std::string& name, const std::string& text) const;
  std::vector<int> recorded_pids() const;

 private:
  std::filesystem::path folder_;  // holds root/ and the test's own files
  std::filesystem::path path_;
};

// The process has ended and left nothing behind (reaped here: it is ours,
// directly or as the reaper of its orphans).
bool process_gone(int pid);

}  // namespace kelc::test
