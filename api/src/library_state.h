// The library's per-process state. All of it is static and zeroed at load:
// nothing here lives on the heap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <windows.h>

#include "calibration_table.h"
#include "controller_handle.h"
#include "display_table.h"
#include "library_names.h"

namespace kelapi {

inline constexpr size_t kControllerEntries = 20;
inline constexpr size_t kUsbEntries = 10;

// One device manager's handle, shared by every connection of its interface type.
struct ManagerConnection {
  const char* device_name;
  HANDLE handle = INVALID_HANDLE_VALUE;
  uint8_t connections = 0;  // OpenController calls not yet matched by CloseController

  bool is_open() const { return handle != INVALID_HANDLE_VALUE; }
};

struct LibraryState {
  std::array<NameEntry, kControllerEntries> controller_names{};
  uint8_t controller_count = 0;
#ifndef LEGACY_MANAGER_INTERFACE
  std::array<NameEntry, kUsbEntries> usb_names{};  // read by GetUSBControllerName
#endif
  ManagerConnection rs232{"\\\\.\\NvtRs232D"};
  ManagerConnection usb{"\\\\.\\NvtUsbMgr"};
  CalibrationState calibration;
  DisplayTable displays;
};

LibraryState& library_state();
ManagerConnection& manager_of(Interface interface);

}  // namespace kelapi
