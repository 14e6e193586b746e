// A companion window: registered under its class and title, it records
// every message it is sent in root/run/companion.log and goes when it is
// destroyed or closed, or the program is told to stop.
#pragma once

#include <string>

namespace kelc::companion {

struct WindowProgram {
  std::string class_name;
  std::string title;
  int notify_fd = -1;  // told "ready" once the window is registered
};

// The program's exit status. Throws std::exception when the window cannot
// be served.
int serve_window(const WindowProgram& program);

}  // namespace kelc::companion
