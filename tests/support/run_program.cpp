/*
 * Starts built programs with posix_spawn, with standard input from /dev/null and output through
 * close-on-exec pipes that poll drains. run_program reads stdout and stderr until both report end
 * of file. If the deadline passes first, it kills and reaps the child and throws.
 * BackgroundProgram keeps the child's stdout read end, reads it only inside wait_for_output, and
 * reaps the child in end_with. Its destructor sends SIGTERM through end_with and then closes the
 * pipe.
 */
#include "run_program.h"

#include "kelc/machine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

// Passing environ to posix_spawn makes children inherit the test's current environment, including
// variables set just before the call.
extern char** environ;

namespace kelc::test {

namespace fs = std::filesystem;

namespace {

// O_CLOEXEC keeps both ends out of the child except where dup2 places them on descriptors 1 and 2.
// The destructor closes whichever ends are still open.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  // The parent must drop its own write end after spawning. Otherwise a read never sees end of
  // file, because a writer would still exist.
  void close_write() {
    ::close(write);
    write = -1;
  }
};

}  // namespace

fs::path program_path(std::string_view name) { return machine::own_bin_dir() / std::string(name); }

ProgramResult run_program(const fs::path& program, const std::vector<std::string>& args,
                          std::chrono::milliseconds timeout) {
  Pipe out;
  Pipe err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input from /dev/null means a program that reads input gets end of file instead of
  // blocking.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);

  // argv points into these strings, so they must outlive the spawn. argv[0] is the program path
  // itself.
  std::vector<std::string> strings{program.string()};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  // This uses posix_spawn, not spawnp, so the path is used as given with no PATH search.
  const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot run " + program.string() + ": " + std::strerror(error));
  out.close_write();
  err.close_write();

  ProgramResult result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Once the time is used up, poll is skipped and n stays 0, which falls into the timeout branch
    // below.
    const int n = left.count() > 0 ? ::poll(fds, 2, static_cast<int>(left.count())) : 0;
    // Interrupted polls retry with the remaining time recomputed from the same deadline.
    if (n < 0 && errno == EINTR) continue;
    // Both a timeout and any poll error other than EINTR end the child with SIGKILL and reap it
    // before throwing.
    if (n <= 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      throw std::runtime_error(program.filename().string() + " still ran after " +
                               std::to_string(timeout.count()) + " ms; output so far:\n" + result.out + result.err);
    }
    for (int i = 0; i < 2; ++i) {
      // A pipe that is already finished has fd -1, which poll skips and this loop skips too.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal reports 128 plus the signal number, so SIGKILL (9) gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace kelc::test

namespace kelc::test {

BackgroundProgram::BackgroundProgram(const fs::path& program, const std::vector<std::string>& args) {
  Pipe out;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  std::vector<std::string> strings{program.string()};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot run " + program.string() + ": " + std::strerror(error));
  pid_ = pid;
  out.close_write();
  // std::exchange leaves -1 in the Pipe, so its destructor does not close the descriptor now owned
  // by out_.
  out_ = std::exchange(out.read, -1);
}

BackgroundProgram::~BackgroundProgram() {
  end_with(SIGTERM);
  ::close(out_);
}

void BackgroundProgram::end_with(int signal) {
  // pid_ is -1 once the child is reaped, so repeated calls and the destructor's call do nothing.
  if (pid_ < 0) return;
  ::kill(pid_, signal);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

bool BackgroundProgram::wait_for_output(std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Output collected by earlier calls is searched first, so text that already arrived is found
  // without another read.
  while (output_.find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(out_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // A read of 0 means the program closed its stdout, usually by ending, and the text can no
    // longer appear.
    if (got <= 0) return false;
    output_.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

}  // namespace kelc::test
