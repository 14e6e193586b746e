/*
 * Starts test programs and gives each test its own machine root. TestRoot makes a temporary
 * directory, prepares it as a machine root, writes run/machine.json with the chosen clock, points
 * this process at it, and deletes it on destruction. ReadyProcess forks the named program from the
 * test binary's folder and passes it "--notify-fd N", where N is the write end of a pipe. It then
 * reads the read end until the program writes exactly "ready\n"; anything else stops the child and
 * throws. stop() sends SIGTERM and reaps the child, and run_to_exit runs a program to its end with
 * its output discarded. Both report exit statuses the way a shell does, with a signal death shown
 * as 128 plus the signal.
 */
#include "daemon_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "kelc/host.h"

namespace drivers_test {

namespace fs = std::filesystem;

namespace {

// Long enough for a loaded build machine; only a hung program reaches it.
constexpr int kReadyTimeoutMs = 20000;

// Turns a waitpid status into one number: the exit code for a normal exit, or 128 plus the signal
// for a kill (SIGTERM, 15, gives 143). Anything else gives -1.
int exit_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// The pointers point into the strings' own buffers, so the strings must outlive argv and must not
// be changed meanwhile. execv needs the trailing nullptr.
std::vector<char*> argv_of(std::vector<std::string>& strings) {
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

// /proc/self/exe is the running test binary, so programs are looked up next to it, whatever the
// working directory is.
fs::path program_path(const std::string& name) {
  return fs::read_symlink("/proc/self/exe").parent_path() / name;
}

nlohmann::json machine(nlohmann::json controllers, bool older_numbering) {
  return {{"numbering", older_numbering ? "older" : "current"}, {"controllers", std::move(controllers)}};
}

TestRoot::TestRoot(nlohmann::json description, Clock clock) {
  // mkdtemp fills in the XXXXXX inside pattern itself, so the same string ends up holding the
  // created directory's name.
  std::string pattern = (fs::temp_directory_path() / "nvtmgr-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  path_ = pattern;
  kelc::prepare_machine_root(path_);
  // The description records whether the virtual clock is on, next to the controllers, before it is
  // written out.
  description["virtual_clock"] = clock == Clock::Virtual;
  std::ofstream(path_ / "run" / "machine.json") << description.dump(2);
  if (clock == Clock::Virtual) kelc::enable_virtual_clock(path_);
  kelc::set_machine_root(path_);
}

TestRoot::~TestRoot() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

std::string TestRoot::read_file(const fs::path& relative) const {
  std::ifstream file(path_ / relative);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

ReadyProcess::ReadyProcess(const std::string& program, std::vector<std::string> args) {
  int fds[2];
  // Both ends are close-on-exec, so no program started elsewhere keeps this pipe open. Only the
  // child below reopens the write end for itself.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  const int read_end = fds[0];
  const int write_end = fds[1];
  std::vector<std::string> strings{program_path(program).string()};
  strings.insert(strings.end(), args.begin(), args.end());
  strings.push_back("--notify-fd");
  // The number is valid in the child because fork copies the descriptor table unchanged.
  strings.push_back(std::to_string(write_end));
  std::vector<char*> argv = argv_of(strings);

  pid_ = ::fork();
  if (pid_ == 0) {
    // Only the write end crosses into the program.
    ::fcntl(write_end, F_SETFD, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(write_end);
  if (pid_ < 0) {
    ::close(read_end);
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  }
  std::string said;
  pollfd waiting{read_end, POLLIN, 0};
  // This reads until a newline arrives. It stops early when poll sees 20 s of silence or fails,
  // and the break below covers end of file or a read error.
  while (said.find('\n') == std::string::npos && ::poll(&waiting, 1, kReadyTimeoutMs) > 0) {
    char chunk[64];
    const ssize_t n = ::read(read_end, chunk, sizeof(chunk));
    if (n <= 0) break;
    said.append(chunk, static_cast<size_t>(n));
  }
  ::close(read_end);
  // The match is exact, so extra text or a missing newline also fails. stop() reaps the child, and
  // its status goes into the message.
  if (said != "ready\n") {
    const int status = stop();
    throw std::runtime_error(program + " did not get ready (said \"" + said + "\", ended with " +
                             std::to_string(status) + ")");
  }
}

ReadyProcess::~ReadyProcess() { stop(); }

int ReadyProcess::stop() {
  // Returns -1 when no child is running, which makes a second stop (as from the destructor after
  // an explicit stop) a no-op.
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  // waitpid is retried when a signal interrupts it, so the child is always reaped before pid_ is
  // cleared.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return exit_status(status);
}

int run_to_exit(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> strings{program_path(program).string()};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv = argv_of(strings);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only the child's standard output and error go to /dev/null. Its exit status is still
    // collected below.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return exit_status(status);
}

}  // namespace drivers_test
