#include "handle_values.h"

#include <atomic>
#include <map>
#include <mutex>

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

namespace kelc::detail {

namespace {

std::mutex objects_mutex;
std::map<uintptr_t, std::shared_ptr<KernelObject>>& kernel_objects() {
  static std::map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  return objects;
}

}  // namespace

uintptr_t add_kernel_object(std::shared_ptr<KernelObject> object) {
  const uintptr_t value = next_handle_value();
  std::lock_guard lock(objects_mutex);
  kernel_objects().emplace(value, std::move(object));
  return value;
}

std::shared_ptr<KernelObject> find_kernel_object(uintptr_t value) {
  std::lock_guard lock(objects_mutex);
  auto it = kernel_objects().find(value);
  return it == kernel_objects().end() ? nullptr : it->second;
}

bool close_kernel_object(uintptr_t value) {
  std::shared_ptr<KernelObject> closing;  // released outside the lock
  std::lock_guard lock(objects_mutex);
  auto it = kernel_objects().find(value);
  if (it == kernel_objects().end()) return false;
  closing = std::move(it->second);
  kernel_objects().erase(it);
  return true;
}

}  // namespace kelc::detail
