// Values for the handles this host hands out (device handles, registry key
// handles, device information sets). They are small, distinct, never null,
// never INVALID_HANDLE_VALUE and never one of the predefined registry keys.
#pragma once

#include <cstdint>

namespace kelc::detail {

uintptr_t next_handle_value() noexcept;

}  // namespace kelc::detail
