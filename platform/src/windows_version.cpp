// GetVersionExA: the machine's configured Windows version, kept in the
// registry so every process of the machine reports the same one.
#include <kelc/host.h>

#include <charconv>
#include <cstring>
#include <string>

#include <windows.h>

#include "c_boundary.h"

namespace {

// Opened under HKEY_LOCAL_MACHINE, so every process of the machine reads the same value.
constexpr const char* kHostKey = "SYSTEM\\KelcHost";
constexpr const char* kVersionValue = "WindowsVersion";

// "5.1.2600 NT" / "4.10.1998 9x"; nullopt for anything else.
std::optional<kelc::WindowsVersion> parse_version(std::string_view text) {
  // Each number must be followed by its separator ('.', '.', then a space), and the rest must be
  // exactly "NT" or "9x". For example, "5.1.2600 NT" gives 5, 1, 2600 and nt_platform true.
  kelc::WindowsVersion version;
  uint32_t* parts[] = {&version.major, &version.minor, &version.build};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (size_t i = 0; i < 3; ++i) {
    auto [next, ec] = std::from_chars(at, end, *parts[i]);
    // The next == end test comes before *next is read, so text that stops right after a number is
    // refused without reading past it.
    if (ec != std::errc{} || next == end) return std::nullopt;
    const char separator = i < 2 ? '.' : ' ';
    if (*next != separator) return std::nullopt;
    at = next + 1;
  }
  const std::string_view platform(at, static_cast<size_t>(end - at));
  if (platform == "NT") {
    version.nt_platform = true;
  } else if (platform == "9x") {
    version.nt_platform = false;
  } else {
    return std::nullopt;
  }
  // Major and minor must fit a byte and build must fit 16 bits, which the 9x packing in
  // GetVersionExA needs.
  if (version.major > 255 || version.minor > 255 || version.build > 0xFFFF) return std::nullopt;
  return version;
}

// Writes the same format parse_version accepts, so a stored version reads back unchanged.
std::string version_text(const kelc::WindowsVersion& version) {
  return std::to_string(version.major) + '.' + std::to_string(version.minor) + '.' +
         std::to_string(version.build) + (version.nt_platform ? " NT" : " 9x");
}

}  // namespace

namespace kelc {

WindowsVersion windows_version() {
  HKEY key = nullptr;
  // A missing key, a wrong value type or unparsable text all give a default-constructed
  // WindowsVersion.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHostKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char text[64] = {};
  // One byte is held back, so the buffer always ends in a zero.
  DWORD size = sizeof text - 1;
  DWORD type = 0;
  const LSTATUS status =
      RegQueryValueExA(key, kVersionValue, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  // strnlen bounds the text by the bytes actually returned, whether or not the stored string
  // included its terminator.
  return parse_version(std::string_view(text, strnlen(text, size))).value_or(WindowsVersion{});
}

bool set_windows_version(const WindowsVersion& version) {
  // The same limits as parse_version, so a version that is stored always parses back.
  if (version.major > 255 || version.minor > 255 || version.build > 0xFFFF) return false;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kHostKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const std::string text = version_text(version);
  const LSTATUS status = RegSetValueExA(key, kVersionValue, 0, REG_SZ,
                                        reinterpret_cast<const BYTE*>(text.c_str()),
                                        static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

}  // namespace kelc

extern "C" {

KELC_HOST_API BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    if (lpVersionInformation == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const DWORD size = lpVersionInformation->dwOSVersionInfoSize;
    const kelc::WindowsVersion version = kelc::windows_version();
    // The caller's size field picks the structure, and only the exact OSVERSIONINFOEXA size
    // selects the extended one.
    const bool extended = size == sizeof(OSVERSIONINFOEXA);
    // The 9x platform knows only the plain structure.
    if ((size != sizeof(OSVERSIONINFOA) && !extended) || (extended && !version.nt_platform)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    if (extended) {
      // Zeroing the full structure of the chosen size before the fields are set leaves every field
      // that is not assigned below at zero.
      OSVERSIONINFOEXA info{};
      info.dwOSVersionInfoSize = size;
      info.wProductType = VER_NT_WORKSTATION;
      std::memcpy(lpVersionInformation, &info, sizeof info);
    } else {
      OSVERSIONINFOA info{};
      info.dwOSVersionInfoSize = size;
      std::memcpy(lpVersionInformation, &info, sizeof info);
    }
    lpVersionInformation->dwMajorVersion = version.major;
    lpVersionInformation->dwMinorVersion = version.minor;
    lpVersionInformation->dwPlatformId =
        version.nt_platform ? VER_PLATFORM_WIN32_NT : VER_PLATFORM_WIN32_WINDOWS;
    // On 9x the build number packs major into the high byte, minor into the next byte and build
    // into the low word. For example, 4.10.1998 gives 0x04000000 | 0x000A0000 | 0x07CE =
    // 0x040A07CE.
    lpVersionInformation->dwBuildNumber =
        version.nt_platform ? version.build
                            : (version.major << 24) | (version.minor << 16) | version.build;
    return TRUE;
  });
}

}  // extern "C"
