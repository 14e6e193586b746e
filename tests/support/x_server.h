// A real X server of the test's own (Xvfb), on a display number the server
// picks itself, for what only a real desktop shows (message boxes of the
// windowless programs), and the xdotool commands that act on it as a user.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace kelc::test {

class XServer {
 public:
  // nullptr when Xvfb or xdotool is not installed (the test is skipped).
  static std::unique_ptr<XServer> start();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N", for DISPLAY.
  const std::string& display() const { return display_; }
  // Runs xdotool on this server with the arguments (a shell word list) and
  // returns what it printed, trailing line end removed.
  std::string xdotool(const std::string& arguments) const;

 private:
  XServer(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
  pid_t pid_;
  std::string display_;
};

}  // namespace kelc::test
