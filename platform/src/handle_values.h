// Values for the handles this host hands out (device handles, registry key
// handles, device information sets). They are small, distinct, never null,
// never INVALID_HANDLE_VALUE and never one of the predefined registry keys.
#pragma once

#include <cstdint>
#include <memory>

namespace kelc::detail {

uintptr_t next_handle_value() noexcept;

// Kernel objects other than devices (processes, threads) share one table;
// CloseHandle falls back to it. An object can be waited for when its
// wait_fd() polls readable once it is signalled.
class KernelObject {
 public:
  virtual ~KernelObject() = default;
  virtual int wait_fd() const noexcept = 0;
};

uintptr_t add_kernel_object(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> find_kernel_object(uintptr_t value);
// false when value is not a kernel object's handle.
bool close_kernel_object(uintptr_t value);

}  // namespace kelc::detail
