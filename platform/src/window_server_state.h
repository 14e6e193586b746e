// What the window functions of this process share with the WindowServers
// it runs: a message to a window served by the calling thread is handled
// in place, as Windows calls the window procedure directly.
#pragma once

#include <kelc/window_host.h>
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <span>

namespace kelc {

struct WindowServer::State {
  int64_t id = 0;
  int listen_fd = -1;
  int wake_fd = -1;  // eventfd: makes run() look at stop_requested
  pid_t owner = 0;
  std::atomic<pid_t> serving_thread{0};
  std::atomic<bool> visible{false};
  std::atomic<bool> stop_requested{false};
  Handler handler;

  LRESULT dispatch(UINT msg, WPARAM wparam, LPARAM lparam, std::span<const uint8_t> copydata);
};

namespace detail {

// The state of a window this process serves on the calling thread, or null.
std::shared_ptr<WindowServer::State> window_served_here(int64_t id);

}  // namespace detail
}  // namespace kelc
