// CreateProcessA over posix_spawn (no shell), and process handles that
// CloseHandle, WaitForSingleObject and GetExitCodeProcess accept. A handle
// holds a pidfd of the child: it polls readable when the child has ended.
#include <kelc/host.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <windows.h>

#include "c_boundary.h"
#include "command_line.h"
#include "handle_values.h"
#include "text.h"

// Used for the child's environment when the caller passes no block of its own.
extern char** environ;

namespace fs = std::filesystem;

namespace {

#ifndef P_PIDFD
// Defined here only when the system headers lack it, so the waitid call below still compiles.
constexpr idtype_t P_PIDFD = static_cast<idtype_t>(3);
#endif

// Owns the child's pidfd and closes it on destruction. wait_fd hands that descriptor to the
// waiting code, and exit_code reaps the child once and then keeps the result.
class ProcessObject final : public kelc::detail::KernelObject {
 public:
  ProcessObject(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  ProcessObject(const ProcessObject&) = delete;
  ProcessObject& operator=(const ProcessObject&) = delete;
  ~ProcessObject() override {
    exit_code();  // reaps a child that has ended, so it leaves no zombie
    ::close(pidfd_);
  }

  int wait_fd() const noexcept override { return pidfd_; }

  // STILL_ACTIVE while running; nullopt when the status cannot be had (the
  // child was reaped by someone else).
  std::optional<DWORD> exit_code() {
    std::lock_guard lock(mutex_);
    // A reaped child cannot be waited for a second time, so once the code is known it is served
    // from the cache.
    if (exit_code_) return exit_code_;
    siginfo_t info{};
    int result;
    do {
      // WNOHANG makes the call return at once; it is retried only when a signal interrupts it.
      // info starts zeroed, so si_pid stays 0 when the child is still running.
      result = ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return std::nullopt;
    if (info.si_pid == 0) return STILL_ACTIVE;
    // A normal exit gives its status, for example exit(3) gives 3. A child ended by a signal gives
    // 128 plus the signal number, for example SIGKILL gives 137.
    exit_code_ = info.si_code == CLD_EXITED ? static_cast<DWORD>(info.si_status)
                                            : static_cast<DWORD>(128 + info.si_status);
    return exit_code_;
  }

 private:
  // Serialises exit_code, so the destructor and GetExitCodeProcess callers never run waitid on the
  // same child at the same time.
  std::mutex mutex_;
  pid_t pid_;
  int pidfd_;
  std::optional<DWORD> exit_code_;
};

// Needs a regular file that this process may execute; directories, missing paths and files without
// execute permission all fail.
bool is_program_file(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0;
}

// A backslash, slash or colon anywhere in the name means it carries a folder or a drive.
bool has_folder(std::string_view name) { return name.find_first_of("\\/:") != name.npos; }

// "Cali_3p.exe" is the file itself, or the program file without ".exe".
std::vector<std::string> spellings(std::string_view name) {
  std::vector<std::string> names{std::string(name)};
  // The size check keeps a bare ".exe" from being reduced to an empty name. Example: "tool.exe"
  // yields "tool.exe" and then "tool".
  if (kelc::detail::ends_with_ci(name, ".exe") && name.size() > 4) {
    names.emplace_back(name.substr(0, name.size() - 4));
  }
  return names;
}

// program is set only when a runnable file was found; found_other_file lets the caller choose
// between a bad-format error and not-found.
struct ProgramSearch {
  std::optional<fs::path> program;
  bool found_other_file = false;  // a file by that name that cannot be run
};

ProgramSearch find_program(std::string_view name, const fs::path& work_dir) {
  ProgramSearch search;
  if (name.empty()) return search;
  std::vector<std::string> bases;  // Windows-shaped paths to try, in order
  // Absolute means it starts with a slash or backslash, or has a drive letter as in "C:...".
  const bool absolute = name.starts_with('/') || name.starts_with('\\') ||
                        (name.size() >= 2 && name[1] == ':');
  // Names with a folder are resolved against the working directory only. A bare name is also tried
  // next to the running executable. PATH is never searched.
  if (absolute) {
    bases.emplace_back(name);
  } else if (has_folder(name)) {
    bases.push_back(work_dir.native() + "/" + std::string(name));
  } else {
    bases.push_back(work_dir.native() + "/" + std::string(name));
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) bases.push_back(program.parent_path().native() + "/" + std::string(name));
  }
  // The first runnable match wins. For a bare "tool.exe" the order is work_dir/tool.exe,
  // work_dir/tool, exe_dir/tool.exe, exe_dir/tool, each mapped through host_path.
  for (const std::string& base : bases) {
    for (const std::string& spelling : spellings(base)) {
      const fs::path file = kelc::host_path(spelling);
      if (is_program_file(file)) {
        search.program = file;
        return search;
      }
      std::error_code ec;
      // Remembered across all later candidates, so a non-runnable file anywhere in the search
      // turns the final error into ERROR_BAD_EXE_FORMAT.
      if (fs::exists(file, ec)) search.found_other_file = true;
    }
  }
  return search;
}

std::vector<std::string> environment_for_child(LPVOID block, const STARTUPINFOA* startup) {
  std::vector<std::string> variables;
  if (block != nullptr) {
    // The block is a run of NUL-terminated strings ending with an empty string, so the walk stops
    // at the first empty entry.
    for (const char* entry = static_cast<const char*>(block); *entry != '\0';
         entry += std::strlen(entry) + 1) {
      variables.emplace_back(entry);
    }
  } else {
    for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  }
  auto named = [](std::string_view name) {
    // Matches only an exact "NAME=" prefix, so "KELC_ROOTX=1" does not count as KELC_ROOT.
    return [name](const std::string& v) { return v.starts_with(name) && v.size() > name.size() && v[name.size()] == '='; };
  };
  // The window style is the caller's choice for this child, never inherited.
  std::erase_if(variables, named("KELC_SHOW_WINDOW"));
  // The show state is passed as decimal text, and only when the caller sets STARTF_USESHOWWINDOW.
  if (startup != nullptr && (startup->dwFlags & STARTF_USESHOWWINDOW) != 0) {
    variables.push_back("KELC_SHOW_WINDOW=" + std::to_string(startup->wShowWindow));
  }
  // A started program belongs to the same machine.
  if (std::ranges::none_of(variables, named("KELC_ROOT"))) {
    variables.push_back("KELC_ROOT=" + kelc::machine_root().native());
  }
  return variables;
}

// The pointers aim into the strings' own buffers, so the vector of strings must outlive the result
// and stay unchanged. The trailing nullptr ends argv and envp as exec requires.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& text : strings) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// posix_spawn reports an errno value; anything not listed becomes ERROR_GEN_FAILURE.
DWORD error_from_spawn(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ENOTDIR: return ERROR_DIRECTORY;
    case ENOMEM:
    case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
  }
}

// posix_spawn's attribute and file-action objects, released on every path.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  // Both objects are destroyed on every return path out of create_process, including the early
  // failures after setup is built.
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

BOOL create_process(LPCSTR application, LPSTR command_line, DWORD flags, LPVOID environment,
                    LPCSTR current_directory, LPSTARTUPINFOA startup,
                    LPPROCESS_INFORMATION information) {
  if (information == nullptr || (application == nullptr && command_line == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Debugging and suspended starts are refused before anything is searched or spawned.
  if ((flags & (DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS | CREATE_SUSPENDED)) != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::vector<std::string> arguments =
      command_line != nullptr ? kelc::detail::split_command_line(command_line)
                              : std::vector<std::string>{};
  // With no parsed arguments, argv[0] becomes the application name, or an empty string when there
  // is none.
  if (arguments.empty()) arguments.emplace_back(application != nullptr ? application : "");
  // An explicit application name decides which program runs; otherwise the first command-line
  // argument does.
  const std::string program_name = application != nullptr ? application : arguments.front();

  fs::path work_dir;
  if (current_directory != nullptr) {
    work_dir = kelc::host_path(current_directory);
    std::error_code ec;
    // A given directory must exist. Without one, the current directory is only used for the
    // search, and no chdir action is added for the child.
    if (!fs::is_directory(work_dir, ec)) {
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
  } else {
    work_dir = fs::current_path();
  }
  const ProgramSearch search = find_program(program_name, work_dir);
  if (!search.program) {
    SetLastError(search.found_other_file ? ERROR_BAD_EXE_FORMAT : ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  const fs::path& program = *search.program;

  std::vector<std::string> variables = environment_for_child(environment, startup);
  std::vector<char*> argv = pointers(arguments);
  std::vector<char*> envp = pointers(variables);

  SpawnSetup setup;
  // The empty mask starts the child with no signals blocked. SETSIGDEF resets the listed signals
  // to their default actions, so signals this process ignores are not ignored in the child.
  short spawn_flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  if ((flags & CREATE_NEW_PROCESS_GROUP) != 0) {
    spawn_flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 makes the child leader of a new process group whose id is its own pid.
    posix_spawnattr_setpgroup(&setup.attributes, 0);
  }
  posix_spawnattr_setflags(&setup.attributes, spawn_flags);
  if (current_directory != nullptr) {
    posix_spawn_file_actions_addchdir_np(&setup.actions, work_dir.c_str());
  }

  pid_t pid = 0;
  // The return value is the error number itself; errno is not consulted.
  const int spawned = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                    argv.data(), envp.data());
  if (spawned != 0) {
    SetLastError(error_from_spawn(spawned));
    return FALSE;
  }
  // The pidfd is opened through a raw syscall. If opening it fails, the child is killed and reaped
  // below, so none is left running unseen.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    // Without a handle the child could never be waited for: do not leave it.
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  // The same object is registered twice, so hProcess and hThread both refer to this child.
  auto process = std::make_shared<ProcessObject>(pid, pidfd);
  information->hProcess = reinterpret_cast<HANDLE>(kelc::detail::add_kernel_object(process));
  information->hThread = reinterpret_cast<HANDLE>(kelc::detail::add_kernel_object(process));
  information->dwProcessId = static_cast<DWORD>(pid);
  information->dwThreadId = static_cast<DWORD>(pid);  // the main thread's id is the pid
  return TRUE;
}

}  // namespace

extern "C" {

// Security attributes and the inherit flag are accepted but unused.
KELC_HOST_API BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                                         LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                                         DWORD dwCreationFlags, LPVOID lpEnvironment,
                                         LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                                         LPPROCESS_INFORMATION lpProcessInformation) {
  return kelc::detail::guarded(FALSE, [&] {
    return create_process(lpApplicationName, lpCommandLine, dwCreationFlags, lpEnvironment,
                          lpCurrentDirectory, lpStartupInfo, lpProcessInformation);
  });
}

KELC_HOST_API BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    auto object = kelc::detail::find_kernel_object(reinterpret_cast<uintptr_t>(hProcess));
    // dynamic_cast turns handles of any other kernel-object kind into ERROR_INVALID_HANDLE.
    auto* process = dynamic_cast<ProcessObject*>(object.get());
    if (process == nullptr || lpExitCode == nullptr) {
      SetLastError(process == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // While the child runs this yields STILL_ACTIVE, which is reported as success.
    auto code = process->exit_code();
    if (!code) {
      SetLastError(ERROR_GEN_FAILURE);
      return FALSE;
    }
    *lpExitCode = *code;
    return TRUE;
  });
}

}  // extern "C"
