/*
 * Runs a companion window. Each message is appended to the log and answered with 1, and the loop
 * keeps serving the window's descriptor while the watch callback returns true.
 */
#include "window_program.h"

#include <kelc/host.h>
#include <kelc/window_host.h>

#include "event_loop.h"
#include "message_log.h"
#include "start_options.h"

namespace kelc::companion {

int serve_window(const WindowProgram& program) {
  EventLoop loop;
  std::filesystem::create_directories(kelc::run_dir());
  MessageLog log(kelc::run_dir() / "companion.log");
  bool destroyed = false;
  kelc::WindowServer window(
      program.class_name, program.title,
      [&](UINT msg, WPARAM wparam, LPARAM lparam, std::span<const uint8_t> copydata) -> LRESULT {
        log.append(describe_message(msg, wparam, lparam, copydata));
        if (msg == WM_DESTROY || msg == WM_CLOSE) destroyed = true;
        return 1;
      });
  loop.watch(window.fd(), [&] {
    window.serve_one();
    // The flag is read after serve_one, so the WM_DESTROY or WM_CLOSE that sets it is still logged
    // and answered.
    return !destroyed;
  });
  notify_ready(program.notify_fd);
  // The window goes with the server.
  loop.run();
  return 0;
}

}  // namespace kelc::companion
