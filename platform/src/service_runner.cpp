/*
 * Starts and stops driver-service programs as detached host processes. start_service_program reads
 * the driver file and resolves the program it names. It spawns that program with the machine root
 * and a notify pipe on descriptor 3, records its pid, then waits up to 15 seconds for a "ready"
 * line. service_running and stop_service_program work from the pid file; a pid counts only while
 * /proc shows a live process whose command line carries this machine's --root. A per-service flock
 * under run/svc makes start and stop of one service take turns across processes.
 */
#include "service_runner.h"

#include <kelc/driver_image.h>
#include <kelc/host.h>
#include <kelc/socket_access.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

#include <winsvc.h>

extern char** environ;

namespace kelc::detail {

namespace {

namespace fs = std::filesystem;

// This is the descriptor number the child gets for the pipe's write end; it is also passed on its
// command line as --notify-fd.
constexpr int kNotifyFd = 3;
constexpr int kReadyTimeoutMs = 15000;
constexpr int kStopGraceMs = 5000;
// Driver files larger than this (1 MiB) are refused as ERROR_BAD_EXE_FORMAT.
constexpr std::uintmax_t kMaxDriverFile = 1u << 20;

// Both are raw syscalls. A pidfd refers to one process, so a signal sent through it cannot reach a
// later process that reuses the pid.
int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int pidfd_send_signal(int pidfd, int sig) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

// Move-only owner of a descriptor; -1 means empty, and a moved-from Fd becomes empty so only one
// owner closes it.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The root as programs get it on their command line (and as `kelc machine`
// compares it).
fs::path settled_root() { return fs::weakly_canonical(fs::absolute(machine_root())); }

fs::path pid_file(std::string_view name) {
  return settled_root() / "run" / "pids" / (std::string(name) + ".pid");
}

// Start and stop of one service take turns across processes.
class ServiceLock {
 public:
  // flock is retried while interrupted by signals. The lock lasts until fd_ closes when the object
  // is destroyed, so it covers the whole scope of the start or stop that made it.
  explicit ServiceLock(std::string_view name) {
    const fs::path folder = settled_root() / "run" / "svc";
    std::error_code ec;
    create_folders(folder, ec);
    fd_ = Fd(::open((folder / (std::string(name) + ".lock")).c_str(),
                    O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (fd_) {
      while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }

 private:
  Fd fd_;
};

// A missing or unreadable file gives an empty string, which the callers treat as no pid or no
// process.
std::string read_small_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Parses the number at the front of the file; "1234\n" gives 1234. Empty, non-numeric, zero or
// negative text gives 0, which is_service_process rejects.
int recorded_pid(std::string_view name) {
  const std::string text = read_small_file(pid_file(name));
  int pid = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  return ec == std::errc{} && pid > 0 ? pid : 0;
}

// A live program of this machine, not a zombie nor a stranger on a reused pid.
bool is_service_process(int pid) {
  if (pid <= 0) return false;
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  const std::string stat = read_small_file(proc / "stat");
  // The second stat field is the command name in parentheses, and it can itself hold ')' or
  // spaces. The state letter is therefore found two characters after the last ')'. For example, in
  // "42 (a) b) S ..." that letter is 'S'.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  if (stat[close + 2] == 'Z' || stat[close + 2] == 'X') return false;
  // cmdline holds NUL-separated arguments. Searching for "--root\0<root>\0" matches the exact pair
  // spawn passes, so a root that only prefixes another does not match.
  const std::string wanted = std::string("--root") + '\0' + settled_root().string() + '\0';
  return read_small_file(proc / "cmdline").find(wanted) != std::string::npos;
}

bool write_pid_file(std::string_view name, int pid) {
  const fs::path file = pid_file(name);
  std::error_code ec;
  create_folders(file.parent_path(), ec);
  return write_file_atomically(file, std::to_string(pid) + "\n");
}

void remove_pid_file(std::string_view name) {
  std::error_code ec;
  fs::remove(pid_file(name), ec);
}

// Keeps one deadline across interrupted polls, so retries never stretch the wait beyond
// timeout_ms. Once the deadline has passed, it makes one last poll with timeout 0.
bool wait_readable(int fd, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

// Ends a process: SIGTERM, then SIGKILL after the grace period.
void end_process(int pid) {
  // The pidfd is opened before the identity check, so the check and the signals concern the same
  // process even if the pid is reused meanwhile.
  Fd pidfd(pidfd_open(pid));
  if (!pidfd) return;
  if (!is_service_process(pid)) return;  // checked with the pid pinned
  pidfd_send_signal(pidfd.get(), SIGTERM);
  // A pidfd becomes readable when its process exits, so this waits up to kStopGraceMs for exit
  // after SIGTERM, and again after SIGKILL.
  if (!wait_readable(pidfd.get(), kStopGraceMs)) {
    pidfd_send_signal(pidfd.get(), SIGKILL);
    wait_readable(pidfd.get(), kStopGraceMs);
  }
  ::waitpid(pid, nullptr, WNOHANG);  // ours to reap when we started it
}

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

// The pointers point into the strings' own buffers, so the strings must outlive the result and
// stay unchanged. The trailing nullptr ends argv and envp.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Starts the program detached from the caller (a service outlives the
// installer that started it), output to run/log/<service>.log.
DWORD spawn(std::string_view name, const fs::path& program, const std::vector<std::string>& args,
            int& pid, Fd& ready) {
  const fs::path root = settled_root();
  const fs::path log_dir = root / "run" / "log";
  std::error_code ec;
  create_folders(log_dir, ec);
  const fs::path log = log_dir / (std::string(name) + ".log");

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return ERROR_NOT_ENOUGH_MEMORY;
  Fd read_end(fds[0]);
  Fd write_end(fds[1]);
  // The write end is moved to 10 or above so it cannot sit on 0, 1, 2 or kNotifyFd, which the file
  // actions below overwrite.
  Fd notify(::fcntl(write_end.get(), F_DUPFD_CLOEXEC, 10));
  if (!notify) return ERROR_NOT_ENOUGH_MEMORY;

  std::vector<std::string> argv_strings{program.string()};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  argv_strings.insert(argv_strings.end(),
                      {"--root", root.string(), "--notify-fd", std::to_string(kNotifyFd)});
  std::vector<std::string> env_strings;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    // Any inherited KELC_ROOT is dropped and replaced with this root, so the child sees exactly
    // one value, matching its --root argument.
    if (std::strncmp(*e, "KELC_ROOT=", 10) != 0) env_strings.emplace_back(*e);
  }
  env_strings.push_back("KELC_ROOT=" + root.string());
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<char*> envp = pointers(env_strings);

  SpawnSetup setup;
  // The child reads from /dev/null, and its stdout and stderr both go to the log, which is
  // truncated at each start.
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, 1, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&setup.actions, 1, 2);
  posix_spawn_file_actions_adddup2(&setup.actions, notify.get(), kNotifyFd);
  // Everything above kNotifyFd is closed in the child, including the duplicated original, so
  // descriptor 3 is the child's only copy of the pipe's write end.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, kNotifyFd + 1);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  // These signals go back to their defaults and the mask is cleared, so the child inherits no
  // blocked or ignored signals from the caller. POSIX_SPAWN_SETSID gives it its own session, apart
  // from the caller's terminal.
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD, SIGUSR1, SIGUSR2}) {
    sigaddset(&defaults, sig);
  }
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                            POSIX_SPAWN_SETSID);
  pid_t child = 0;
  const int error =
      ::posix_spawn(&child, argv[0], &setup.actions, &setup.attr, argv.data(), envp.data());
  if (error != 0) return error == ENOENT ? DWORD{ERROR_MOD_NOT_FOUND} : DWORD{ERROR_ACCESS_DENIED};
  pid = child;
  // Only the read end leaves spawn; write_end and notify close on return, so the parent sees end
  // of file once the child closes or loses descriptor 3.
  ready = std::move(read_end);
  return ERROR_SUCCESS;
}

// Waits for the "ready" line on the notify pipe, in real time: a program
// getting ready is a real event, on the virtual clock too.
DWORD wait_ready(int pid, const Fd& ready) {
  std::string received;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyTimeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // One deadline spans all reads; on timeout the child is killed and reaped before returning.
    if (left.count() <= 0 || !wait_readable(ready.get(), static_cast<int>(left.count()))) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return ERROR_SERVICE_REQUEST_TIMEOUT;
    }
    char buffer[64];
    const ssize_t got = ::read(ready.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got > 0) {
      received.append(buffer, static_cast<size_t>(got));
      // Text accumulates across reads, so a "ready\n" split over two reads still matches, and any
      // output before it is allowed.
      if (received.find("ready\n") != std::string::npos) return ERROR_SUCCESS;
      continue;
    }
    // Closed without "ready": the program gave up; one still running is of
    // no use and goes.
    end_process(pid);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return ERROR_PROCESS_ABORTED;
  }
}

// A missing or non-regular file gives ERROR_FILE_NOT_FOUND. A file over kMaxDriverFile, or one
// whose size cannot be read, gives ERROR_BAD_EXE_FORMAT. A file that cannot be opened gives
// ERROR_ACCESS_DENIED.
std::optional<std::string> read_driver_file(const fs::path& path, DWORD& error) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    error = ERROR_FILE_NOT_FOUND;
    return std::nullopt;
  }
  if (fs::file_size(path, ec) > kMaxDriverFile || ec) {
    error = ERROR_BAD_EXE_FORMAT;
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = ERROR_ACCESS_DENIED;
    return std::nullopt;
  }
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

bool service_running(std::string_view name) { return is_service_process(recorded_pid(name)); }

DWORD start_service_program(const ServiceConfig& config) {
  // Only kernel and file-system driver types are started here; any other type, Win32 services
  // included, gives ERROR_NOT_SUPPORTED.
  if (config.type != SERVICE_KERNEL_DRIVER && config.type != SERVICE_FILE_SYSTEM_DRIVER) {
    return ERROR_NOT_SUPPORTED;
  }
  if (config.start == SERVICE_DISABLED) return ERROR_SERVICE_DISABLED;
  // The lock is taken before the running check, so two starters in different processes cannot both
  // see the service stopped and both spawn it.
  ServiceLock lock(config.name);
  if (service_running(config.name)) return ERROR_SERVICE_ALREADY_RUNNING;

  DWORD error = ERROR_SUCCESS;
  // The image path is stored in Windows form and is converted to a host path before reading.
  const auto contents = read_driver_file(host_path(image_windows_path(config.image_path)), error);
  if (!contents) return error;
  const auto program = parse_driver_image(*contents);
  if (!program) return ERROR_BAD_EXE_FORMAT;
  const auto executable = find_in_folder(program_folder(), program->name);
  // The program is looked up by name in the program folder and must be executable by this process.
  if (!executable || ::access(executable->c_str(), X_OK) != 0) return ERROR_MOD_NOT_FOUND;

  int pid = 0;
  Fd ready;
  if (const DWORD spawned = spawn(config.name, *executable, program->args, pid, ready);
      spawned != ERROR_SUCCESS) {
    return spawned;
  }
  // Recorded at once, so a machine brought down meanwhile stops it too.
  write_pid_file(config.name, pid);
  const DWORD result = wait_ready(pid, ready);
  // On failure wait_ready has already killed and reaped the child, so the just-written pid file is
  // dropped.
  if (result != ERROR_SUCCESS) remove_pid_file(config.name);
  return result;
}

DWORD stop_service_program(std::string_view name) {
  ServiceLock lock(name);
  const int pid = recorded_pid(name);
  // A stale pid file, left by a dead process or pointing to a reused pid, is removed and reported
  // as ERROR_SERVICE_NOT_ACTIVE.
  if (!is_service_process(pid)) {
    remove_pid_file(name);
    return ERROR_SERVICE_NOT_ACTIVE;
  }
  end_process(pid);
  remove_pid_file(name);
  return ERROR_SUCCESS;
}

}  // namespace kelc::detail
