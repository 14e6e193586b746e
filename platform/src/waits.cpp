// WaitForSingleObject over the kernel objects' descriptors. Waits are real:
// what they wait for (a process ending) happens in real time.
#include <poll.h>
#include <time.h>

#include <cerrno>
#include <algorithm>
#include <climits>

#include <windows.h>

#include "c_boundary.h"
#include "handle_values.h"

namespace {

// Monotonic milliseconds, which do not move when the wall clock is set; they are used only to
// measure how much of the wait is left.
uint64_t real_now_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace

extern "C" {

KELC_HOST_API DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return kelc::detail::guarded<DWORD>(WAIT_FAILED, [&]() -> DWORD {
    auto object = kelc::detail::find_kernel_object(reinterpret_cast<uintptr_t>(hHandle));
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // INFINITE waits with poll's -1; any other value, zero included, sets a deadline, and zero
    // gives a single check that does not block.
    const bool forever = dwMilliseconds == INFINITE;
    const uint64_t deadline = real_now_ms() + dwMilliseconds;
    for (;;) {
      int timeout = -1;
      if (!forever) {
        const uint64_t now = real_now_ms();
        // Recomputed on each pass so a retry after EINTR waits only for the rest; capped at
        // INT_MAX because poll takes an int, e.g. a wait of 0xFFFFFFFE ms would not fit.
        timeout = now >= deadline ? 0 : static_cast<int>(std::min<uint64_t>(deadline - now, INT_MAX));
      }
      // The object counts as signalled when its descriptor is readable; nothing is read here, so
      // the state stays for later waits.
      pollfd entry{object->wait_fd(), POLLIN, 0};
      const int ready = ::poll(&entry, 1, timeout);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) {
        SetLastError(ERROR_GEN_FAILURE);
        return WAIT_FAILED;
      }
      return ready == 0 ? WAIT_TIMEOUT : WAIT_OBJECT_0;
    }
  });
}

}  // extern "C"
