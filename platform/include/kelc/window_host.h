// Serving a top-level window to other programs of the machine.
//
// A WindowServer registers a window (class, title) in the machine's window
// table and answers the messages that FindWindowA / SendMessageA /
// ShowWindow callers send it on the Unix socket root/run/win/<id>. The
// window's HWND is its id. Put fd() in your event loop (epoll, a
// QSocketNotifier) and call serve_one() when it is readable, or call run().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <kelc/api.h>
#include <windows.h>

namespace kelc {

class KELC_API WindowServer {
 public:
  // For WM_COPYDATA, lParam points at a COPYDATASTRUCT valid during the call
  // whose lpData is copydata.data(); for other messages copydata is empty
  // and wParam / lParam are the sender's values. The result is the answer
  // SendMessageA returns. WM_SHOWWINDOW (wParam = the ShowWindow command)
  // is handled by the server as well: its answer is the earlier visibility.
  using Handler =
      std::function<LRESULT(UINT msg, WPARAM wparam, LPARAM lparam, std::span<const uint8_t> copydata)>;

  // Throws std::system_error when the window cannot be registered.
  WindowServer(std::string_view class_name, std::string_view title, Handler handler);
  WindowServer(const WindowServer&) = delete;
  WindowServer& operator=(const WindowServer&) = delete;
  ~WindowServer();

  HWND hwnd() const noexcept;
  bool visible() const noexcept;
  // The listening socket: readable when a sender is waiting.
  int fd() const noexcept;
  // Answers one waiting sender, if any; never blocks for long: a sender
  // that connects but sends nothing is dropped after a short while. false
  // when nobody was waiting or the request was malformed.
  bool serve_one();
  // Serves until stop() or the handler asks to stop (see stop()).
  void run();
  // Makes run() return after the current message; safe from the handler
  // and from other threads.
  void stop();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kelc
