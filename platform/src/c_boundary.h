// Exceptions must not leave a C export: whatever a body throws becomes the
// export's failure result with a last error the caller can read.
#pragma once

#include <new>
#include <windows.h>

namespace kelc::detail {

template <typename Result, typename Body>
Result guarded(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    SetLastError(ERROR_GEN_FAILURE);
  }
  return failure;
}

// For the registry functions, which return their error instead of setting it.
template <typename Body>
LSTATUS guarded_status(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_GEN_FAILURE;
  }
}

}  // namespace kelc::detail
