// Finding the windows of other programs and sending them messages.
// SendMessageA is synchronous: one connection to the window's socket, one
// request, and a wait for the answer bounded by the send time-out.
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include <windows.h>

#include "c_boundary.h"
#include "text.h"
#include "unix_socket.h"
#include "window_server_state.h"
#include "window_table.h"
#include "window_wire.h"

namespace {

using kelc::detail::WindowEntry;

// Used when KELC_SENDMESSAGE_TIMEOUT_MS is unset or invalid.
constexpr int kDefaultSendTimeoutMs = 5000;

int send_timeout_ms() {
  if (const char* text = std::getenv("KELC_SENDMESSAGE_TIMEOUT_MS")) {
    int value = 0;
    const std::string_view view(text);
    auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    // The whole text must be a positive int; "250ms", "0", "-1" or an overflowing number all fall
    // back to the default.
    if (error == std::errc() && end == view.data() + view.size() && value > 0) return value;
  }
  return kDefaultSendTimeoutMs;
}

// The time-out is real time: the window's program runs in real time.
uint64_t real_now_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// The value of a window handle is its id in the window table.
int64_t window_id(HWND hwnd) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(hwnd)); }

// A null name matches any window; a class given as an atom names no class
// of this host.
bool name_matches(LPCSTR wanted, const std::string& actual) {
  return wanted == nullptr || kelc::detail::iequals(wanted, actual);
}

// A class passed as an atom is an integer below 0x10000 in the pointer slot, not a string, so it
// must never be read as text.
bool is_atom(LPCSTR name) {
  const auto value = reinterpret_cast<uintptr_t>(name);
  return value != 0 && value < 0x10000;
}

HWND find_window(HWND after, LPCSTR class_name, LPCSTR title) {
  if (is_atom(class_name)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // Zero means start at the first entry. Otherwise every entry whose id is not below the given
  // window is skipped, so passing back each result walks on through smaller ids.
  const int64_t after_id = after != nullptr ? window_id(after) : 0;
  for (const WindowEntry& entry : kelc::detail::live_windows()) {  // newest first
    if (after_id != 0 && entry.id >= after_id) continue;
    if (name_matches(class_name, entry.class_name) && name_matches(title, entry.title)) {
      return reinterpret_cast<HWND>(static_cast<intptr_t>(entry.id));
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

// Owns one descriptor and closes it when it goes out of scope; a negative value from a failed
// connect is kept but never closed.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Waits for events on fd until the deadline (real milliseconds).
bool wait_for(int fd, short events, uint64_t deadline) {
  // Gives false at the deadline, on a poll error, or when only error or hang-up bits are set.
  // After an interruption the time left is worked out again.
  for (;;) {
    const uint64_t now = real_now_ms();
    if (now >= deadline) return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(deadline - now));
    if (ready < 0 && errno == EINTR) continue;
    return ready == 1 && (entry.revents & events) != 0;
  }
}

std::optional<LRESULT> send_to_socket(int64_t id, const kelc::detail::WindowRequest& request,
                                      std::span<const uint8_t> copydata) {
  // One deadline covers connecting, sending and waiting for the answer, so the time-out bounds the
  // whole exchange.
  const uint64_t deadline = real_now_ms() + static_cast<uint64_t>(send_timeout_ms());
  Socket socket(kelc::detail::connect_seqpacket_nonblocking(kelc::detail::window_socket(id)));
  if (socket.fd() < 0) return std::nullopt;

  // The request header and the copy data go out as one datagram: SEQPACKET keeps message
  // boundaries, so the server gets both with a single recv.
  std::vector<uint8_t> message(sizeof request + copydata.size());
  std::memcpy(message.data(), &request, sizeof request);
  if (!copydata.empty()) std::memcpy(message.data() + sizeof request, copydata.data(), copydata.size());
  for (;;) {
    const ssize_t sent = ::send(socket.fd(), message.data(), message.size(), MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(message.size())) break;
    if (sent < 0 && errno == EINTR) continue;
    // EAGAIN means the socket's buffer is full: wait until it is writable or the deadline passes,
    // then send the whole message again.
    if (sent < 0 && errno == EAGAIN && wait_for(socket.fd(), POLLOUT, deadline)) continue;
    return std::nullopt;
  }

  kelc::detail::WindowAnswer answer{};
  for (;;) {
    // A hang-up also makes the socket readable; the recv below then returns 0, which counts as no
    // answer.
    if (!wait_for(socket.fd(), POLLIN, deadline)) return std::nullopt;
    const ssize_t got = ::recv(socket.fd(), &answer, sizeof answer, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A short read, end of connection, or a wrong magic value all count as no answer.
    if (got != static_cast<ssize_t>(sizeof answer) ||
        answer.magic != kelc::detail::kWindowAnswerMagic) {
      return std::nullopt;  // the window closed the connection without answering
    }
    return static_cast<LRESULT>(answer.result);
  }
}

}  // namespace

extern "C" {

KELC_HOST_API HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
  return kelc::detail::guarded<HWND>(nullptr,
                                     [&] { return find_window(nullptr, lpClassName, lpWindowName); });
}

KELC_HOST_API HWND WINAPI FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass,
                                        LPCSTR lpszWindow) {
  return kelc::detail::guarded<HWND>(nullptr, [&]() -> HWND {
    if (hWndParent != nullptr) {  // windows of this host have no child windows
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    return find_window(hWndChildAfter, lpszClass, lpszWindow);
  });
}

KELC_HOST_API BOOL WINAPI IsWindow(HWND hWnd) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    return hWnd != nullptr && kelc::detail::live_window(window_id(hWnd)) ? TRUE : FALSE;
  });
}

KELC_HOST_API LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return kelc::detail::guarded<LRESULT>(0, [&]() -> LRESULT {
    const int64_t id = window_id(hWnd);
    std::span<const uint8_t> copydata;
    // Non-WM_COPYDATA messages carry lParam as a plain number; the last three fields stay zero.
    kelc::detail::WindowRequest request{kelc::detail::kWindowRequestMagic, Msg,
                                        static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam),
                                        0, 0, 0};
    if (Msg == WM_COPYDATA) {
      const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (copy == nullptr || (copy->cbData != 0 && copy->lpData == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      // kMaxCopyData is the most the server's receive buffer holds after the header; larger data
      // is refused before anything is sent.
      if (copy->cbData > kelc::detail::kMaxCopyData) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
      }
      copydata = {static_cast<const uint8_t*>(copy->lpData), copy->cbData};
      request.lparam = 0;  // a pointer means nothing in the window's process
      request.copy_tag = copy->dwData;
      request.copy_size = copy->cbData;
    }
    // Checked only after the WM_COPYDATA arguments, so a bad COPYDATASTRUCT reports
    // ERROR_INVALID_PARAMETER even for a window that is gone.
    if (hWnd == nullptr || !kelc::detail::live_window(id)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // A window served by the calling thread is dispatched in place with the caller's own lParam;
    // through its socket the call would wait for this thread until the time-out.
    if (auto here = kelc::detail::window_served_here(id)) {
      return here->dispatch(Msg, wParam, lParam, copydata);
    }
    if (auto answer = send_to_socket(id, request, copydata)) return *answer;
    // Every socket failure, a refused connection included, reports ERROR_TIMEOUT and returns 0.
    SetLastError(ERROR_TIMEOUT);
    return 0;
  });
}

KELC_HOST_API BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  // The server answers WM_SHOWWINDOW with the previous visibility, so this returns whether the
  // window was visible before; a failed send also gives FALSE.
  return SendMessageA(hWnd, WM_SHOWWINDOW, static_cast<WPARAM>(nCmdShow), 0) != 0 ? TRUE : FALSE;
}

}  // extern "C"
