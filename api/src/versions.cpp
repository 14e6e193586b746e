// Version texts: the library's own, and that of the installed touch driver
// as its driver file's version record gives it.
#include <kelapi/kelapi.h>

#include <kelc/version_record.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "controller_handle.h"

#ifndef LEGACY_MANAGER_INTERFACE
KELC_VERSION_RECORD(3, 2, 2, 3);
#endif

namespace kelapi {
namespace {

constexpr std::string_view kApiVersion = "3.2.2.3";
constexpr UINT kPathBufferSize = 261;

#ifdef LEGACY_MANAGER_INTERFACE
constexpr bool kLengthSelectsWideDriver = false;
#else
constexpr bool kLengthSelectsWideDriver = true;
#endif
// Callers ask with their buffer length first and, when that fails, with 50
// for the 64-bit driver file.
constexpr BYTE kWideDriverLength = 50;

const char* driver_file(Interface interface, BYTE length) {
  const bool wide = kLengthSelectsWideDriver && length == kWideDriverLength;
  if (interface == Interface::Rs232)
    return wide ? "system32\\drivers\\NvtRs232_64.sys" : "system32\\drivers\\NvtRs232.sys";
  return wide ? "system32\\drivers\\NVTUSB64.sys" : "system32\\drivers\\NVTUSB.sys";
}

constexpr size_t kLongestDriverFile = 32;
using DriverPath = std::array<char, kPathBufferSize + kLongestDriverFile + 1>;
using VersionText = std::array<char, 24>;  // four 16-bit numbers and three dots

// The Windows directory, a backslash, the driver file; false when the
// directory cannot be had.
bool driver_path(Interface interface, BYTE length, DriverPath& path) {
  std::array<char, kPathBufferSize> directory{};
  const UINT size = GetWindowsDirectoryA(directory.data(), kPathBufferSize);
  if (size < 3 || size >= kPathBufferSize) return false;
  const char* separator = directory[size - 1] == '\\' ? "" : "\\";
  const int written = std::snprintf(path.data(), path.size(), "%s%s%s", directory.data(), separator,
                                    driver_file(interface, length));
  return written > 0 && static_cast<size_t>(written) < path.size();
}

// "ms-high.ms-low.ls-high.ls-low" of the file's version; its length, 0 when
// the file has none. The version block is the one transient buffer.
size_t file_version_text(const char* path, VersionText& text) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) return 0;
  std::vector<BYTE> block;
  try {
    block.resize(size);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (!GetFileVersionInfoA(path, 0, size, block.data())) return 0;
  void* fixed = nullptr;
  UINT fixed_size = 0;
  if (!VerQueryValueA(block.data(), "\\", &fixed, &fixed_size) || fixed == nullptr ||
      fixed_size < sizeof(VS_FIXEDFILEINFO)) {
    return 0;
  }
  VS_FIXEDFILEINFO info;
  std::memcpy(&info, fixed, sizeof info);
  const int written = std::snprintf(text.data(), text.size(), "%u.%u.%u.%u", info.dwFileVersionMS >> 16,
                                    info.dwFileVersionMS & 0xFFFFu, info.dwFileVersionLS >> 16,
                                    info.dwFileVersionLS & 0xFFFFu);
  return written > 0 ? static_cast<size_t>(written) : 0;
}

}  // namespace
}  // namespace kelapi

// The text and its terminator, 8 bytes, into the caller's buffer. The length
// is not looked at: callers pass anything there (0 among them) and rely on
// the text. Only a missing buffer gets nothing.
extern "C" int WINAPI GetAPIVersion(int, char* buffer, int) {
  using namespace kelapi;
  if (buffer == nullptr) return 0;
  std::memcpy(buffer, kApiVersion.data(), kApiVersion.size());
  buffer[kApiVersion.size()] = '\0';
  return 1;
}

// Copied without a terminator: callers pass a zeroed buffer.
extern "C" int WINAPI GetDriverVersion(int handle, char* buffer, BYTE length) {
  using namespace kelapi;
  const auto controller = controller_of(handle);
  if (!controller || buffer == nullptr) return 0;
  DriverPath path{};
  if (!driver_path(controller->interface, length, path)) return 0;
  VersionText text{};
  const size_t text_length = file_version_text(path.data(), text);
  if (text_length == 0 || text_length > length) return 0;
  std::memcpy(buffer, text.data(), text_length);
  return 1;
}
