/*
 * Starts the machine's programs as child processes and stops them again. launch spawns a program
 * with --root and --notify-fd 3 on its command line and its output going to a log per name, and
 * returns the read end of a pipe. wait_ready must then be called on that Launched value: it blocks
 * until the program writes "ready\n", and otherwise kills it and throws MachineError with the end
 * of its log. is_machine_process checks through /proc that a recorded pid is still a live program
 * of this root. stop_processes signals a list of pids through pidfds, moving from SIGTERM to
 * SIGKILL, and reaps those that are our children.
 */
#include "child_process.h"

#include "kelc/machine.h"
#include "kelc/socket_access.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>

// The process environment; child_environment copies it for each spawned program.
extern char** environ;

namespace kelc::machine {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

// The descriptor number the child finds its notify pipe on; it is also passed to the child as the
// --notify-fd value, so the two stay in step.
constexpr int kNotifyFd = 3;

// glibc 2.36 declares these without C linkage; the system calls are plain.
int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
// Signals the process the pidfd refers to, not a pid number, so a process that ended and had its
// pid reused by another is never hit.
int pidfd_send_signal(int pidfd, int sig) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

std::string errno_text(int error) { return std::strerror(error); }

// Owns the attribute and file-action objects of one posix_spawn call.
struct SpawnSetup {
  posix_spawnattr_t attr{};
  posix_spawn_file_actions_t actions{};
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Copies the environment without any KELC_ROOT entry, then appends one for this root, so the child
// sees exactly one; an inherited KELC_ROOT=/old is replaced, not duplicated.
std::vector<std::string> child_environment(const fs::path& root) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "KELC_ROOT=", 10) != 0) env.emplace_back(*e);
  env.push_back("KELC_ROOT=" + root.string());
  return env;
}

// The pointers point into the strings, so the vector must stay alive and unresized until
// posix_spawn returns; the trailing nullptr ends the array as posix_spawn requires.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// A file that cannot be opened yields an empty string; is_machine_process then finds no ')' and
// answers false.
std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Keeps a sliding window of the last max_lines lines, each prefixed "\n  | " so the result can be
// appended straight to a message; a missing log gives an empty string.
std::string log_tail(const fs::path& log, std::size_t max_lines) {
  std::ifstream in(log);
  std::deque<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(std::move(line));
    if (lines.size() > max_lines) lines.pop_front();
  }
  std::string out;
  for (const auto& line : lines) out += "\n  | " + line;
  return out;
}

Launched launch(const LaunchSpec& spec) {
  Launched result;
  result.name = spec.name;
  // Only the program's file name plus its arguments, e.g. "nvtmgrd --role usb", for error
  // messages.
  result.command = spec.program.filename().string();
  for (const auto& a : spec.args) result.command += " " + a;

  std::error_code ec;
  if (!fs::exists(spec.program, ec))
    throw MachineError("cannot start " + result.command + ": " + spec.program.string() +
                       " does not exist (is it built?)");

  const fs::path log_dir = spec.root / "run" / "log";
  kelc::create_folders(log_dir);
  result.log = log_dir / (spec.name + ".log");

  int pipe_fds[2];
  // Both ends close on exec, so no inherited copy keeps the pipe open; only the descriptor
  // duplicated to 3 by the file actions survives into the child.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
    throw MachineError("cannot start " + result.command + ": pipe: " + errno_text(errno));
  UniqueFd read_end(pipe_fds[0]);
  UniqueFd write_end(pipe_fds[1]);
  // Out of the way of the descriptor it is duplicated onto in the child.
  UniqueFd notify(::fcntl(write_end.get(), F_DUPFD_CLOEXEC, 10));
  // The parent keeps only notify, which closes when launch returns; after that the child holds the
  // only write end, so its exit reads as end of file in wait_ready.
  write_end.reset();
  if (!notify) throw MachineError("cannot start " + result.command + ": " + errno_text(errno));

  std::vector<std::string> argv_strings{spec.program.string()};
  argv_strings.insert(argv_strings.end(), spec.args.begin(), spec.args.end());
  argv_strings.insert(argv_strings.end(),
                      {"--root", spec.root.string(), "--notify-fd", std::to_string(kNotifyFd)});
  std::vector<std::string> env_strings = child_environment(spec.root);
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<char*> envp = pointers(env_strings);

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  // O_TRUNC empties the log on each start, so a log tail shows only this run.
  posix_spawn_file_actions_addopen(&setup.actions, 1, result.log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&setup.actions, 1, 2);
  posix_spawn_file_actions_adddup2(&setup.actions, notify.get(), kNotifyFd);
  // Nothing else of ours leaks into a program that may outlive us.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, kNotifyFd + 1);

  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  // The mask is emptied and these signals are reset to their defaults, so the child inherits no
  // blocked or ignored SIGTERM from this process; stop_processes relies on SIGTERM arriving.
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD, SIGUSR1, SIGUSR2})
    sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  // Without SETSID the child stays in the caller's process group, which is what UpOptions::detach
  // = false asks for.
  if (spec.detach) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&setup.attr, flags);

  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno; argv[0] is the full program
  // path, so there is no PATH search.
  const int error = ::posix_spawn(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), envp.data());
  if (error != 0) throw MachineError("cannot start " + result.command + ": " + errno_text(error));
  result.pid = pid;
  // The caller must pass this Launched value to wait_ready, which reads from and then closes this
  // end.
  result.ready = std::move(read_end);
  return result;
}

// Collects bytes until "ready\n" appears, since that text may arrive split across several reads.
void wait_ready(Launched& launched, milliseconds timeout) {
  const auto deadline = steady_clock::now() + timeout;
  std::string received;
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    pollfd p{launched.ready.get(), POLLIN, 0};
    // Once no time is left, this is treated as a timeout without polling again.
    const int n = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
    if (n < 0 && errno == EINTR) continue;
    // Timed out: the program is killed and reaped before throwing, so it leaves no zombie.
    if (n == 0) {
      ::kill(launched.pid, SIGKILL);
      ::waitpid(launched.pid, nullptr, 0);
      throw MachineError(launched.command + " did not report ready within " +
                         std::to_string(timeout.count()) + " ms; log " + launched.log.string() +
                         log_tail(launched.log));
    }
    char buffer[64];
    const ssize_t got = ::read(launched.ready.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got > 0) {
      received.append(buffer, static_cast<size_t>(got));
      if (received.find("ready\n") != std::string::npos) {
        launched.ready.reset();
        return;
      }
      continue;
    }
    // The pipe closed without "ready": the program is gone or gave up on it.
    // Give it a moment to finish exiting so its status can be told; one that
    // keeps running without having reported ready is of no use and is killed.
    std::string how = "closed its notify pipe without reporting ready";
    {
      // A pidfd turns readable when the process ends; this waits up to 2000 ms. If pidfd_open
      // fails, there is no wait.
      UniqueFd pidfd(pidfd_open(launched.pid));
      pollfd exited{pidfd.get(), POLLIN, 0};
      if (pidfd) ::poll(&exited, 1, 2000);
    }
    int wstatus = 0;
    // WNOHANG: a program that has exited yields its status for the message; one still running
    // falls to the else branch and is killed and reaped.
    if (::waitpid(launched.pid, &wstatus, WNOHANG) == launched.pid) {
      if (WIFEXITED(wstatus)) how = "exited with status " + std::to_string(WEXITSTATUS(wstatus));
      else if (WIFSIGNALED(wstatus)) how = std::string("was killed by signal ") + strsignal(WTERMSIG(wstatus));
    } else {
      ::kill(launched.pid, SIGKILL);
      ::waitpid(launched.pid, nullptr, 0);
    }
    throw MachineError(launched.command + " " + how + " before it was ready; log " +
                       launched.log.string() + log_tail(launched.log));
  }
}

// The state letter follows the last ')', because the command name inside the parentheses may
// itself contain spaces or ')'; in "12 (a) b) S ..." the state is 'S', two characters after the
// final ')'.
bool is_machine_process(int pid, const fs::path& root) {
  if (pid <= 0) return false;
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  const std::string stat = read_file(proc / "stat");
  const auto close_paren = stat.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 >= stat.size()) return false;
  const char state = stat[close_paren + 2];
  if (state == 'Z' || state == 'X') return false;
  // argv is NUL-separated; look for "--root" followed by exactly this root.
  const std::string cmdline = read_file(proc / "cmdline");
  // The NUL after the root prevents a prefix match: for the root /r, the command line
  // "--root\0/r2\0" does not match.
  const std::string wanted = std::string("--root") + '\0' + root.string() + '\0';
  return cmdline.find(wanted) != std::string::npos;
}

// WNOHANG never blocks; for a pid that is not our child, waitpid simply fails and nothing happens.
void reap_if_dead_child(int pid) {
  if (pid > 0) ::waitpid(pid, nullptr, WNOHANG);
}

// Each pid whose pidfd cannot be opened counts as already gone and has no outcome, so the result
// can be shorter than pids.
std::vector<StopOutcome> stop_processes(const std::vector<int>& pids, milliseconds grace) {
  struct Watched {
    int pid;
    UniqueFd pidfd;
    bool forced = false;
  };
  std::vector<Watched> watched;
  for (int pid : pids) {
    UniqueFd fd(pidfd_open(pid));
    if (!fd) continue;  // already gone
    pidfd_send_signal(fd.get(), SIGTERM);
    watched.push_back({pid, std::move(fd)});
  }

  // Wait for the pidfds to turn readable (the process has ended); once the
  // grace period is over, SIGKILL the rest and give them a moment more.
  auto wait_all = [&](milliseconds limit) {
    // One deadline is shared by all the processes, so the whole wait is bounded by limit rather
    // than limit for each process; after the deadline, each remaining pidfd gets a single
    // zero-timeout poll.
    const auto deadline = steady_clock::now() + limit;
    for (auto& w : watched) {
      for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
        pollfd p{w.pidfd.get(), POLLIN, 0};
        const int n = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : ::poll(&p, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        break;
      }
    }
  };
  auto ended = [](const Watched& w) {
    pollfd p{w.pidfd.get(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  };

  wait_all(grace);
  bool any_forced = false;
  for (auto& w : watched) {
    if (!ended(w)) {
      pidfd_send_signal(w.pidfd.get(), SIGKILL);
      w.forced = any_forced = true;
    }
  }
  // The extra five seconds are spent only when something had to be killed.
  if (any_forced) wait_all(std::chrono::seconds(5));

  std::vector<StopOutcome> outcomes;
  for (auto& w : watched) {
    reap_if_dead_child(w.pid);
    outcomes.push_back({w.pid, w.forced});
  }
  return outcomes;
}

}  // namespace kelc::machine
