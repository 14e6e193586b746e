// WindowServer: a registered top-level window answering messages on its
// socket.
#include <kelc/socket_access.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "window_server_state.h"
#include "window_table.h"
#include "window_wire.h"
#include "unix_socket.h"

namespace kelc {

namespace {

// A sender connects and sends at once; one that does not is dropped after
// this long so the window keeps serving everybody else.
constexpr int kRequestWaitMs = 1000;

// Guards served_windows, which maps ids to the states of windows served in this process; weak
// pointers do not keep a state alive.
std::mutex served_mutex;
std::map<int64_t, std::weak_ptr<WindowServer::State>>& served_windows() {
  static std::map<int64_t, std::weak_ptr<WindowServer::State>> windows;
  return windows;
}

// Owns an accepted connection and closes it on every return path of serve_one.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// True only when poll reports the descriptor ready within timeout_ms; hang-ups count as ready, and
// the recv after it then fails.
bool wait_readable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&entry, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  return ready == 1;
}

}  // namespace

// The handler sees every message, WM_SHOWWINDOW included. For WM_SHOWWINDOW its result is replaced
// by the previous visibility, and any wparam other than SW_HIDE makes the window visible.
LRESULT WindowServer::State::dispatch(UINT msg, WPARAM wparam, LPARAM lparam,
                                      std::span<const uint8_t> copydata) {
  LRESULT result = 0;
  try {
    result = handler ? handler(msg, wparam, lparam, copydata) : 0;
  } catch (...) {
    result = 0;  // a failing handler answers 0, as an unhandled message would
  }
  if (msg == WM_SHOWWINDOW) {
    return visible.exchange(static_cast<int>(wparam) != SW_HIDE) ? TRUE : FALSE;
  }
  return result;
}

namespace detail {

std::shared_ptr<WindowServer::State> window_served_here(int64_t id) {
  std::lock_guard lock(served_mutex);
  auto& windows = served_windows();
  auto it = windows.find(id);
  if (it == windows.end()) return nullptr;
  auto state = it->second.lock();
  // A state counts as served here only in its owning process, not in a forked child, and only on
  // the thread that last ran the constructor, serve_one or run.
  if (!state || state->owner != ::getpid() || state->serving_thread.load() != ::gettid()) {
    return nullptr;
  }
  return state;
}

}  // namespace detail

WindowServer::WindowServer(std::string_view class_name, std::string_view title, Handler handler)
    : state_(std::make_shared<State>()) {
  state_->handler = std::move(handler);
  state_->owner = ::getpid();
  state_->serving_thread = ::gettid();
  // stop() adds to this counter to wake a run() blocked in poll.
  state_->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state_->wake_fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  int64_t id = 0;
  // register_window picks the new id, calls the lambda to make the listening socket at that id's
  // path, and returns that descriptor with id filled in.
  const int fd = detail::register_window(
      class_name, title,
      [](int64_t new_id) { return detail::listen_seqpacket(detail::window_socket(new_id)); }, id);
  if (fd < 0) {
    const int error = errno;
    ::close(state_->wake_fd);
    throw std::system_error(error, std::generic_category(), "cannot register the window");
  }
  state_->listen_fd = fd;
  state_->id = id;
  // Published in the map only after everything has succeeded, so window_served_here never finds a
  // half-built state.
  std::lock_guard lock(served_mutex);
  served_windows()[id] = state_;
}

WindowServer::~WindowServer() {
  {
    std::lock_guard lock(served_mutex);
    // Removed before the descriptors close, so no direct dispatch starts on a state that is being
    // torn down.
    served_windows().erase(state_->id);
  }
  ::close(state_->listen_fd);
  ::close(state_->wake_fd);
  // A forked child holds a copy of the server but not the window.
  if (state_->owner == ::getpid()) detail::unregister_window(state_->id);
}

HWND WindowServer::hwnd() const noexcept { return reinterpret_cast<HWND>(state_->id); }

bool WindowServer::visible() const noexcept { return state_->visible.load(); }

int WindowServer::fd() const noexcept { return state_->listen_fd; }

bool WindowServer::serve_one() {
  state_->serving_thread = ::gettid();
  // The listening socket is non-blocking, so accept4 returns at once when no sender is waiting.
  const int accepted = ::accept4(state_->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (accepted < 0) return false;  // nobody waiting (EAGAIN) or the sender gave up
  Connection connection(accepted);
  // An untrusted peer is dropped without reading its request or answering it.
  if (!peer_is_trusted(connection.fd())) return false;
  if (!wait_readable(connection.fd(), kRequestWaitMs)) return false;

  // Room for the header plus the most copy data; with MSG_TRUNC, recv returns the true datagram
  // size, so an oversized message shows as larger than the buffer and is refused instead of cut
  // short.
  std::vector<uint8_t> message(sizeof(detail::WindowRequest) + detail::kMaxCopyData);
  ssize_t received;
  do {
    received = ::recv(connection.fd(), message.data(), message.size(), MSG_TRUNC | MSG_DONTWAIT);
  } while (received < 0 && errno == EINTR);
  detail::WindowRequest request{};
  if (received < static_cast<ssize_t>(sizeof request) ||
      static_cast<size_t>(received) > message.size()) {
    return false;
  }
  std::memcpy(&request, message.data(), sizeof request);
  const size_t payload = static_cast<size_t>(received) - sizeof request;
  const bool is_copydata = request.msg == WM_COPYDATA;
  // copy_size must equal the bytes received, e.g. 100 for a 100-byte payload, and only WM_COPYDATA
  // may carry any payload.
  if (request.magic != detail::kWindowRequestMagic || request.copy_size != payload ||
      (!is_copydata && payload != 0)) {
    return false;  // not a sender of this host: no answer
  }

  const std::span<const uint8_t> copydata(message.data() + sizeof request, payload);
  LPARAM lparam = static_cast<LPARAM>(request.lparam);
  COPYDATASTRUCT copy{};
  if (is_copydata) {
    copy.dwData = static_cast<ULONG_PTR>(request.copy_tag);
    copy.cbData = static_cast<DWORD>(payload);
    // lpData points into the local buffer and is valid only while dispatch runs.
    copy.lpData = payload != 0 ? const_cast<uint8_t*>(copydata.data()) : nullptr;
    lparam = reinterpret_cast<LPARAM>(&copy);
  }
  const detail::WindowAnswer answer{
      detail::kWindowAnswerMagic, 0,
      state_->dispatch(request.msg, static_cast<WPARAM>(request.wparam), lparam, copydata)};
  // The sender may have given up already; that is its business.
  (void)::send(connection.fd(), &answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
  return true;
}

void WindowServer::run() {
  // Records the serving thread so that sends from this thread are dispatched directly.
  state_->serving_thread = ::gettid();
  while (!state_->stop_requested.load()) {
    pollfd entries[2] = {{state_->listen_fd, POLLIN, 0}, {state_->wake_fd, POLLIN, 0}};
    const int ready = ::poll(entries, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // serve_one handles at most one connection per wake-up; others still waiting make poll return
    // again at once.
    if ((entries[0].revents & POLLIN) != 0) serve_one();
    if ((entries[1].revents & POLLIN) != 0) {
      // Reading the eventfd resets its counter; otherwise poll would keep reporting it ready.
      uint64_t count = 0;
      (void)::read(state_->wake_fd, &count, sizeof count);
    }
  }
  // Cleared so a later run() serves again; a stop() before run() therefore makes that run() return
  // at once.
  state_->stop_requested = false;
}

void WindowServer::stop() {
  // The flag is set before the wake-up write, so the woken run() sees it.
  state_->stop_requested = true;
  const uint64_t one = 1;
  (void)::write(state_->wake_fd, &one, sizeof one);
}

}  // namespace kelc
