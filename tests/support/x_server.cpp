#include "x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace kelc::test {
namespace {

bool installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// Another X server answers on display n: its abstract socket, which every
// client tries first, is shared by all processes of the host, even those
// that do not share our /tmp and its lock files.
bool display_taken(int n) {
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return true;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
  std::memcpy(address.sun_path + 1, name.data(), name.size());  // sun_path[0] = 0: abstract
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  const bool answered = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  ::close(probe);
  return answered;
}

// Starts Xvfb on display n; nullopt when it did not come up there.
std::optional<pid_t> start_on(int n) {
  int ready[2];
  if (::pipe(ready) != 0) throw std::runtime_error("no pipe for Xvfb");
  const std::string display = ":" + std::to_string(n);
  const std::string fd = std::to_string(ready[1]);
  const char* argv[] = {"Xvfb",  display.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                        "1024x768x24", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, ready[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ready[1]);
  if (spawned != 0) {
    ::close(ready[0]);
    throw std::runtime_error("Xvfb could not be started");
  }
  // Xvfb writes its display number once it accepts connections, and closes
  // the pipe unwritten when it cannot serve that display.
  std::string number;
  pollfd wait{ready[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos && ::poll(&wait, 1, 20000) == 1) {
    std::array<char, 16> chunk{};
    const ssize_t got = ::read(ready[0], chunk.data(), chunk.size());
    if (got <= 0) break;
    number.append(chunk.data(), static_cast<size_t>(got));
  }
  ::close(ready[0]);
  if (number.find('\n') != std::string::npos) return pid;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  return std::nullopt;
}

}  // namespace

std::unique_ptr<XServer> XServer::start() {
  if (!installed("Xvfb") || !installed("xdotool")) return nullptr;
  // Numbers well away from the usual ones, spread by process so parallel
  // tests do not race for the same one.
  const int first = 200 + static_cast<int>(::getpid() % 500);
  for (int k = 0; k < 50; ++k) {
    const int n = first + k;
    if (display_taken(n)) continue;
    if (const auto pid = start_on(n)) return std::unique_ptr<XServer>(new XServer(*pid, ":" + std::to_string(n)));
  }
  throw std::runtime_error("no free X display for Xvfb");
}

XServer::~XServer() {
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

std::string XServer::xdotool(const std::string& arguments) const {
  const std::string command = "DISPLAY=" + display_ + " xdotool " + arguments + " 2>/dev/null";
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return {};
  std::string text;
  std::array<char, 256> chunk{};
  while (const size_t got = std::fread(chunk.data(), 1, chunk.size(), out)) text.append(chunk.data(), got);
  ::pclose(out);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace kelc::test
