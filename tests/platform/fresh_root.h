// Every test runs in its own machine root, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kelc::test {

class FreshRoot {
 public:
  FreshRoot();
  FreshRoot(const FreshRoot&) = delete;
  FreshRoot& operator=(const FreshRoot&) = delete;
  ~FreshRoot();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::optional<std::string> previous_root_;
};

class PlatformTest : public ::testing::Test {
 protected:
  FreshRoot root_;
};

// Forks a child that runs body and exits with its result.
int start_child(const std::function<int()>& body);
// The child's exit status, or -1 when it did not exit normally.
int wait_child(int pid);
inline int run_in_child(const std::function<int()>& body) { return wait_child(start_child(body)); }

// Children that start their work together: each waits on the gate until
// open() is called, so they really run at once.
class StartGate {
 public:
  StartGate();
  ~StartGate();
  void wait_in_child();  // called by a child before its work
  void open();           // called by the parent once every child is forked

 private:
  int read_end_ = -1;
  int write_end_ = -1;
};

}  // namespace kelc::test
