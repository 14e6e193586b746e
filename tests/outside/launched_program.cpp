/*
 * Starts a program through the host's CreateProcessA with its standard output and error both sent
 * into one pipe, then lets a test read that pipe and wait for the exit code. For the moment of the
 * start, descriptors 1 and 2 are pointed at the pipe's write end and restored afterwards; the
 * object keeps only the read end in out_. read_some appends whatever arrives to output_,
 * wait_for_line walks output_ from consumed_ and reads more until a matching line or the deadline,
 * and wait_for_exit drains the pipe once the process has ended. The destructor ends a program that
 * is still running.
 */
#include "launched_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace outside::test {

LaunchedProgram::LaunchedProgram(const std::string& command_line, const std::filesystem::path& working_directory,
                                 WORD show_window) {
  int pipe_ends[2];
  // Both ends are close-on-exec; the copies dup2 makes on 1 and 2 do not carry that flag, so those
  // two are the only pipe descriptors a started program can inherit.
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the program's output");
  // The host starts programs with our own standard output and error: lend
  // them the pipe for the moment of the start.
  std::fflush(stdout);
  // Flushing before the redirect sends text this process has buffered to the real output instead
  // of into the program's pipe.
  std::fflush(stderr);
  // The saved originals sit at descriptor 3 or above and are close-on-exec, so they do not reach
  // the started program.
  const int saved_out = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  const int saved_err = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  ::dup2(pipe_ends[1], 1);
  ::dup2(pipe_ends[1], 2);
  ::close(pipe_ends[1]);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show_window;
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      working_directory.c_str(), &startup, &process_);
  ::dup2(saved_out, 1);
  ::dup2(saved_err, 2);
  ::close(saved_out);
  ::close(saved_err);
  // On failure the read end is closed here, because the destructor does not run when the
  // constructor throws.
  out_ = pipe_ends[0];
  if (!started) {
    ::close(out_);
    throw std::runtime_error("CreateProcessA cannot start \"" + command_line + "\" (error " +
                             std::to_string(GetLastError()) + ")");
  }
}

LaunchedProgram::~LaunchedProgram() {
  // A zero timeout only checks; a program still running gets SIGTERM at the process id the host
  // reported, then up to 10 seconds to end.
  if (!wait_for_exit(std::chrono::milliseconds(0))) {
    ::kill(static_cast<pid_t>(process_.dwProcessId), SIGTERM);
    wait_for_exit(std::chrono::seconds(10));
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
  ::close(out_);
}

bool LaunchedProgram::read_some(std::chrono::milliseconds timeout) {
  pollfd p{out_, POLLIN, 0};
  int n;
  do {
    n = ::poll(&p, 1, static_cast<int>(timeout.count()));
  } while (n < 0 && errno == EINTR);
  // 0 means the timeout passed and a negative result a failed poll; both report that nothing was
  // read.
  if (n <= 0) return false;
  char buffer[4096];
  ssize_t got;
  do {
    got = ::read(out_, buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  // A read of 0 means every write end is closed, which makes wait_for_line give up instead of
  // polling again.
  if (got <= 0) return false;
  output_.append(buffer, static_cast<size_t>(got));
  return true;
}

std::optional<std::string> LaunchedProgram::wait_for_line(std::string_view prefix, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Lines that do not match are consumed and dropped; a last line without '\n' stays in output_
    // until more text completes it.
    for (size_t end; (end = output_.find('\n', consumed_)) != std::string::npos;) {
      std::string line = output_.substr(consumed_, end - consumed_);
      consumed_ = end + 1;
      if (line.starts_with(prefix)) return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !read_some(left)) return std::nullopt;
  }
}

std::optional<int> LaunchedProgram::wait_for_exit(std::chrono::milliseconds timeout) {
  if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return std::nullopt;
  // Text written just before the exit is still in the pipe, so it is drained with zero-timeout
  // reads before the code is returned.
  while (read_some(std::chrono::milliseconds(0))) {
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process_.hProcess, &code)) return std::nullopt;
  return static_cast<int>(code);
}

int run_to_end(const std::string& command_line, const std::filesystem::path& working_directory, std::string* output,
               std::chrono::milliseconds timeout) {
  LaunchedProgram program(command_line, working_directory);
  const auto code = program.wait_for_exit(timeout);
  if (output != nullptr) *output = program.output();
  // -1 stands both for a timeout and for a failed GetExitCodeProcess.
  return code.value_or(-1);
}

}  // namespace outside::test
