#include "handle_values.h"

#include <atomic>

namespace kelc::detail {

uintptr_t next_handle_value() noexcept {
  // Multiples of 4 as on Windows; the predefined registry keys live at
  // 0x80000000.., so that block is never handed out.
  static std::atomic<uintptr_t> next{0x100};
  for (;;) {
    uintptr_t value = next.fetch_add(4, std::memory_order_relaxed);
    if (value < 0x80000000u || value > 0x800000FFu) return value;
  }
}

}  // namespace kelc::detail
