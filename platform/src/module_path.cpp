// GetModuleFileNameA: where a module was loaded from.
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <windows.h>

#include "c_boundary.h"

namespace {

// A null module stands for the running program, read from the /proc/self/exe link. Otherwise the
// dynamic loader's link map gives the name the module was loaded under. Any failure returns an
// empty string, which the caller turns into ERROR_MOD_NOT_FOUND.
std::string module_path(HMODULE module) {
  if (module == nullptr) {
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : program.string();
  }
  link_map* map = nullptr;
  if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
    return {};
  }
  return map->l_name;
}

}  // namespace

extern "C" {

KELC_HOST_API DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  return kelc::detail::guarded<DWORD>(0, [&]() -> DWORD {
    const std::string path = module_path(hModule);
    if (path.empty()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    if (lpFilename == nullptr || nSize == 0) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    // Truncation example: with nSize 5 and a 9-character path, 4 characters and a terminator are
    // written, and the call returns 5 with ERROR_INSUFFICIENT_BUFFER.
    if (path.size() >= nSize) {
      std::memcpy(lpFilename, path.data(), nSize - 1);
      lpFilename[nSize - 1] = '\0';
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return nSize;
    }
    std::memcpy(lpFilename, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    // On success the count leaves out the terminating null.
    return static_cast<DWORD>(path.size());
  });
}

}  // extern "C"
