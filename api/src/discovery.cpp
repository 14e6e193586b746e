// Finding the attached controllers: USB ones in the device tree, RS232 ones
// in the RS232 driver's registry values. Rebuilds the name tables and count.
#include <kelapi/kelapi.h>

#include <setupapi.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "debug_trace.h"
#include "decorated_exports.h"
#include "library_state.h"

namespace kelapi {
namespace {

#ifdef LEGACY_MANAGER_INTERFACE
constexpr bool kDiscoveryTraces = false;
#else
constexpr bool kDiscoveryTraces = true;
#endif

constexpr std::array<std::string_view, 2> kControllerHardwareIds{"USB\\Vid_1391&Pid_1000",
                                                                 "USB\\Vid_1391&Pid_2000"};
constexpr std::string_view kRs232Prefix = "RS232_DEVICE";
constexpr const char* kRs232DriverKey = "System\\CurrentControlSet\\Control\\Nvt";

// Bounds for a misbehaving host, so discovery always ends.
constexpr DWORD kMaxHardwareIdBytes = 64 * 1024;
constexpr int kMaxPropertyRetries = 8;
constexpr int kMaxFailingValues = 1024;

bool is_controller_hardware_id(std::string_view id) {
  return std::any_of(kControllerHardwareIds.begin(), kControllerHardwareIds.end(),
                     [id](std::string_view known) {
                       return id.size() >= known.size() &&
                              ::strncasecmp(id.data(), known.data(), known.size()) == 0;
                     });
}

int count_matches(std::span<const BYTE> multi_string) {
  int matches = 0;
  const char* text = reinterpret_cast<const char*>(multi_string.data());
  size_t position = 0;
  while (position < multi_string.size()) {
    const size_t length = ::strnlen(text + position, multi_string.size() - position);
    if (length == 0) break;
    if (is_controller_hardware_id({text + position, length})) ++matches;
    position += length + 1;
  }
  return matches;
}

enum class PropertyRead { Matched, Skipped, Failed };

// The insufficient-buffer protocol: ask without a buffer, then with a zeroed
// buffer of the size the host reports, anew each time. This transient buffer
// is the one heap allocation discovery makes.
PropertyRead read_hardware_ids(HDEVINFO devices, SP_DEVINFO_DATA& device, int& matches) {
  std::unique_ptr<BYTE[]> buffer;
  DWORD size = 0;
  DWORD required = 0;
  for (int attempt = 0;; ++attempt) {
    if (SetupDiGetDeviceRegistryPropertyA(devices, &device, SPDRP_HARDWAREID, nullptr, buffer.get(),
                                          size, &required)) {
      const DWORD filled = required != 0 ? std::min(required, size) : size;
      matches += count_matches({buffer.get(), filled});
      return PropertyRead::Matched;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_DATA) return PropertyRead::Skipped;
    if (error != ERROR_INSUFFICIENT_BUFFER || required == 0 || required > kMaxHardwareIdBytes ||
        attempt == kMaxPropertyRetries) {
      return PropertyRead::Failed;
    }
    buffer.reset();
    // Two spare zero bytes keep the multi-string terminated whatever the host wrote.
    buffer = std::make_unique<BYTE[]>(required + 2);
    size = required;
  }
}

int scan_usb_matches() {
  HDEVINFO devices = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  if (devices == INVALID_HANDLE_VALUE || devices == nullptr) {
    if constexpr (kDiscoveryTraces) trace("DeviceInfoSet fail....\n");
    return 0;
  }
  int matches = 0;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
    PropertyRead read = PropertyRead::Failed;
    try {
      read = read_hardware_ids(devices, device, matches);
    } catch (...) {  // out of memory: end the scan like any other failure
    }
    if (read == PropertyRead::Failed) {
      if constexpr (kDiscoveryTraces) trace("SetupDiGetDeviceRegistryProperty fail1....\n");
      break;
    }
  }
  SetupDiDestroyDeviceInfoList(devices);
  return matches;
}

// USB_DEVICE0 .. USB_DEVICE9: device numbers are single digits, so at most
// kUsbEntries controllers are recorded.
void store_usb_name(NameEntry& entry, int device) {
  const char name[] = {'U', 'S', 'B', '_', 'D', 'E', 'V', 'I', 'C', 'E', static_cast<char>('0' + device)};
  store_name(entry, {name, sizeof name});
}

// Returns the number of USB controllers recorded: in the controller-name
// table, and in this build's USB-name table as well.
int record_usb_controllers(LibraryState& state) {
  const int matches = scan_usb_matches();
  if constexpr (kDiscoveryTraces) trace("1.DevNum=%d\n", matches);
  // Each controller lists its hardware id with and without the revision suffix.
  const int found = (matches + 1) / 2;
  if constexpr (kDiscoveryTraces) trace("3.DevNum=%d\n", found);
  const int recorded = std::min(found, static_cast<int>(kUsbEntries));

#ifdef LEGACY_MANAGER_INTERFACE
  for (int slot = 0; slot < recorded; ++slot) store_usb_name(state.controller_names[static_cast<size_t>(slot)], slot);
#else
  for (size_t slot = 0; slot < kUsbEntries; ++slot) state.usb_names[slot].fill('\0');
  for (int slot = 0; slot < recorded; ++slot) store_usb_name(state.usb_names[static_cast<size_t>(slot)], slot);
  if constexpr (kDiscoveryTraces) trace("GetExistControllers:Number=%d\n", recorded);
  for (int slot = 0; slot < recorded; ++slot)
    state.controller_names[static_cast<size_t>(slot)] = state.usb_names[static_cast<size_t>(slot)];
#endif
  state.controller_names[static_cast<size_t>(recorded)].fill('\0');
  return recorded;
}

// Adds the RS232 driver's controllers after the USB ones; returns the running
// count (every RS232 value counts, recorded or not).
int record_rs232_controllers(LibraryState& state, HKEY key, int running) {
  int failing_in_a_row = 0;
  for (DWORD index = 0;; ++index) {
    // A 20-character name buffer (one spare byte: the terminator always fits)
    // and a 20-byte data buffer; the data itself is not used.
    std::array<char, kNameEntrySize + 1> name{};
    DWORD name_length = kNameEntrySize;
    std::array<BYTE, 20> data{};
    DWORD data_size = data.size();
    const LSTATUS status = RegEnumValueA(key, index, name.data(), &name_length, nullptr, nullptr,
                                         data.data(), &data_size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) {
      if (++failing_in_a_row == kMaxFailingValues) break;
      continue;
    }
    failing_in_a_row = 0;
    const std::string_view value_name{name.data(), ::strnlen(name.data(), kNameEntrySize)};
    if (!value_name.starts_with(kRs232Prefix)) continue;
    // A name that fills the whole buffer has no room for its terminator, as
    // with a name that did not fit at all: it is not a controller name.
    if (value_name.size() > kMaxNameLength) continue;
    if (running < static_cast<int>(kControllerEntries))
      store_name(state.controller_names[static_cast<size_t>(running)], value_name);
    ++running;
  }
  return running;
}

int copy_name(const NameEntry& entry, char* buffer, BYTE length) {
  if (buffer == nullptr) return 0;
  const std::string_view name = name_in(entry);
  if (name.size() > length) return 0;
  std::memcpy(buffer, name.data(), name.size());
  buffer[name.size()] = '\0';
  return 1;
}

}  // namespace

#ifndef LEGACY_MANAGER_INTERFACE
int GetUSBControllerName(BYTE index, char* buffer, BYTE length) {
  if (index == 0 || index > kUsbEntries) return 0;
  return copy_name(library_state().usb_names[index - 1u], buffer, length);
}
#endif

}  // namespace kelapi

extern "C" BYTE WINAPI GetExistControllers(void) {
  using namespace kelapi;
  LibraryState& state = library_state();
  for (NameEntry& entry : state.controller_names) entry.fill('\0');

  const int usb_count = record_usb_controllers(state);

  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRs232DriverKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    // No RS232 driver: the USB controllers alone are what is attached.
    state.controller_count = static_cast<uint8_t>(usb_count);
    return state.controller_count;
  }
  const int running = record_rs232_controllers(state, key, usb_count);
  RegCloseKey(key);
  state.controller_count = static_cast<uint8_t>(std::min(running, static_cast<int>(kControllerEntries)));
  return state.controller_count;
}

extern "C" int WINAPI GetControllerName(BYTE index, char* buffer, BYTE length) {
  using namespace kelapi;
  if (index == 0 || index > kControllerEntries) return 0;
  return copy_name(library_state().controller_names[index - 1u], buffer, length);
}
