// A handle to a device manager that belongs to one call, not to the shared
// connections: opened for the call and closed when it ends.
#pragma once

#include <utility>

#include <windows.h>

#include "manager_request.h"

namespace kelapi {

class OwnedManager {
 public:
  OwnedManager() = default;
  explicit OwnedManager(const char* device_name) : handle_(open_manager(device_name)) {}
  OwnedManager(OwnedManager&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  OwnedManager& operator=(OwnedManager&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  OwnedManager(const OwnedManager&) = delete;
  OwnedManager& operator=(const OwnedManager&) = delete;
  ~OwnedManager() { close(); }

  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  void close() {
    if (is_open()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace kelapi
