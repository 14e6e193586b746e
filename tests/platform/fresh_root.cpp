/*
 * Gives each test its own temporary machine root and runs test bodies in forked children.
 * FreshRoot makes a unique directory, sets it as the machine root and prepares it; its destructor
 * deletes it and restores KELC_ROOT as it was. StartGate shares one pipe between the parent and
 * its children.
 */
#include "fresh_root.h"

#include <kelc/host.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace kelc::test {

FreshRoot::FreshRoot() {
  if (const char* previous = std::getenv("KELC_ROOT")) previous_root_ = previous;
  std::string pattern = (std::filesystem::temp_directory_path() / "kelc-platform-XXXXXX").native();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  set_machine_root(path_);
  prepare_machine_root(path_);
}

FreshRoot::~FreshRoot() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  if (previous_root_) {
    ::setenv("KELC_ROOT", previous_root_->c_str(), 1);
  } else {
    ::unsetenv("KELC_ROOT");
  }
}

int start_child(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    int result = 99;
    try {
      // An exception in body leaves 99 as the exit status; _exit skips the parent's exit handlers
      // in the child.
      result = body();
    } catch (...) {
    }
    ::_exit(result);
  }
  return child;
}

int wait_child(int pid) {
  if (pid <= 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

StartGate::StartGate() {
  int ends[2];
  if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
  read_end_ = ends[0];
  write_end_ = ends[1];
}

StartGate::~StartGate() {
  if (read_end_ >= 0) ::close(read_end_);
  if (write_end_ >= 0) ::close(write_end_);
}

void StartGate::wait_in_child() {
  ::close(write_end_);
  write_end_ = -1;
  char byte;
  // read returns end of file only after every write end is closed, so each child first drops its
  // own copy and then waits for the parent's open(); EINTR is retried.
  while (::read(read_end_, &byte, 1) < 0 && errno == EINTR) {
  }
}

void StartGate::open() {
  ::close(write_end_);
  write_end_ = -1;
}

}  // namespace kelc::test
