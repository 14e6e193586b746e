// GetEnvironmentVariableA: the process environment, with the Windows
// directory variables every Windows process has.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <windows.h>

#include "c_boundary.h"
#include "text.h"

// The POSIX environment array, scanned when the exact-case lookup misses.
extern char** environ;

namespace {

constexpr const char* kWindowsDirectory = "C:\\WINDOWS";

// Windows names are not case-sensitive; an exact match wins.
std::optional<std::string> process_variable(std::string_view name) {
  // getenv takes an exact-case match first; otherwise the first entry whose name equals it
  // ignoring case is used, so "Path" finds PATH's value.
  const std::string key(name);
  if (const char* value = std::getenv(key.c_str())) return std::string(value);
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    const size_t equals = text.find('=');
    if (equals != std::string_view::npos && kelc::detail::iequals(text.substr(0, equals), name)) {
      return std::string(text.substr(equals + 1));
    }
  }
  return std::nullopt;
}

std::optional<std::string> variable(std::string_view name) {
  if (auto value = process_variable(name)) return value;
  // Only when the process lacks the variable do windir and SystemRoot fall back to the fixed
  // Windows directory.
  if (kelc::detail::iequals(name, "windir") || kelc::detail::iequals(name, "SystemRoot")) {
    return std::string(kWindowsDirectory);
  }
  return std::nullopt;
}

}  // namespace

extern "C" {

KELC_HOST_API DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
  return kelc::detail::guarded<DWORD>(0, [&]() -> DWORD {
    // Empty names and names containing = are refused.
    if (lpName == nullptr || *lpName == '\0' || std::strchr(lpName, '=') != nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const auto value = variable(lpName);
    if (!value) {
      SetLastError(ERROR_ENVVAR_NOT_FOUND);
      return 0;
    }
    const auto length = static_cast<DWORD>(value->size());
    // Too small: the size needed, terminator included, and the buffer untouched.
    if (lpBuffer == nullptr || nSize <= length) return length + 1;
    std::memcpy(lpBuffer, value->c_str(), value->size() + 1);
    SetLastError(ERROR_SUCCESS);
    return length;
  });
}

}  // extern "C"
