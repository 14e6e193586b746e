// LoadLibraryA / GetProcAddress / FreeLibrary over dlopen. A module name
// such as "kelapi" or "KELAPI.DLL" stands for libkelapi.so, looked for
// beside the running program, then along $KELC_LIBRARY_PATH, then by
// dlopen's own search.
#include <kelc/export_table.h>
#include <kelc/host.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include <windows.h>

#include "c_boundary.h"
#include "text.h"

namespace fs = std::filesystem;

namespace {

// "kelapi", "kelapi.dll", "KelApi.DLL" -> "libkelapi.so"; "libx.so" stays.
std::string shared_object_name(std::string_view name) {
  // A name already shaped like a shared object, such as "libx.so" or "libx.so.1", is returned
  // unchanged with its case kept.
  if (name.starts_with("lib") && (name.ends_with(".so") || name.find(".so.") != name.npos)) {
    return std::string(name);
  }
  // Suffixes are removed ignoring case, ".dll" first and then ".so", so "Foo.DLL" becomes
  // "libfoo.so".
  if (kelc::detail::ends_with_ci(name, ".dll")) name.remove_suffix(4);
  if (kelc::detail::ends_with_ci(name, ".so")) name.remove_suffix(3);
  return "lib" + kelc::detail::to_lower(name) + ".so";
}

// The running program's folder comes first, then each entry of KELC_LIBRARY_PATH in order. Empty
// entries, as in "a::b" or a trailing colon, are skipped.
std::vector<fs::path> search_folders() {
  std::vector<fs::path> folders;
  std::error_code ec;
  fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) folders.push_back(program.parent_path());
  if (const char* list = std::getenv("KELC_LIBRARY_PATH")) {
    std::string_view rest = list;
    while (!rest.empty()) {
      const size_t cut = rest.find(':');
      if (std::string_view folder = rest.substr(0, cut); !folder.empty()) {
        folders.emplace_back(folder);
      }
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
  return folders;
}

// RTLD_NOW resolves every symbol at load time, so a missing dependency fails here rather than at
// the first call. RTLD_LOCAL keeps the module's symbols out of lookups made for libraries loaded
// later.
void* open_module(const std::string& file, bool found_on_disk) {
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr && found_on_disk) {
    // The file is there but does not load (missing dependency, bad image):
    // say why, since the error code alone cannot.
    if (const char* why = ::dlerror()) std::fprintf(stderr, "LoadLibraryA: %s\n", why);
  }
  return handle;
}

// dlsym also searches the module's dependencies; an export must be the
// module's own, as on Windows.
void* own_symbol(void* module, const char* name) {
  void* symbol = ::dlsym(module, name);
  if (symbol == nullptr) return nullptr;
  link_map* module_map = nullptr;
  link_map* symbol_map = nullptr;
  Dl_info info{};
  // The symbol counts only when dladdr1 places it in the same link map as the module. A match from
  // a dependency is rejected.
  if (::dlinfo(module, RTLD_DI_LINKMAP, &module_map) != 0 ||
      ::dladdr1(symbol, &info, reinterpret_cast<void**>(&symbol_map), RTLD_DL_LINKMAP) == 0 ||
      module_map != symbol_map) {
    return nullptr;
  }
  return symbol;
}

// memcpy moves the object pointer into a function pointer without a cast. The static_assert
// guarantees the two have the same size.
FARPROC as_farproc(void* symbol) {
  FARPROC function = nullptr;
  static_assert(sizeof function == sizeof symbol);
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}

}  // namespace

extern "C" {

KELC_HOST_API HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
  return kelc::detail::guarded<HMODULE>(nullptr, [&]() -> HMODULE {
    if (lpLibFileName == nullptr || *lpLibFileName == '\0') {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    const std::string_view name = lpLibFileName;
    void* handle = nullptr;
    // A name with '/' is already a host path. A name with a backslash is mapped through host_path.
    // A bare name is turned into a shared-object name and searched for in the folders.
    if (name.find('/') != std::string_view::npos) {
      handle = open_module(std::string(name), fs::exists(fs::path(name)));
    } else if (name.find('\\') != std::string_view::npos) {
      const fs::path file = kelc::host_path(name);
      handle = open_module(file.native(), fs::exists(file));
    } else {
      const std::string wanted = shared_object_name(name);
      bool found_on_disk = false;
      for (const fs::path& folder : search_folders()) {
        if (auto file = kelc::find_in_folder(folder, wanted)) {
          handle = open_module(file->native(), true);
          found_on_disk = true;
          break;
        }
      }
      // No folder has the file, so the shared-object name goes to dlopen's own search. A failure
      // there is expected and is not printed.
      if (!found_on_disk) handle = open_module(wanted, false);
    }
    if (handle == nullptr) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    return static_cast<HMODULE>(handle);
  });
}

KELC_HOST_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (hModule == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Values below 0x10000 are ordinals, which no module here exports.
  if (reinterpret_cast<uintptr_t>(lpProcName) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (void* symbol = own_symbol(hModule, lpProcName)) return as_farproc(symbol);
  // Fallback: a module may publish a table of name and function pairs under
  // KELC_EXPORT_TABLE_SYMBOL, ended by a null name. The first exact, case-sensitive match with a
  // non-null function wins.
  if (const auto* table =
          static_cast<const KelcExport*>(own_symbol(hModule, KELC_EXPORT_TABLE_SYMBOL))) {
    for (const KelcExport* entry = table; entry->name != nullptr; ++entry) {
      if (std::strcmp(entry->name, lpProcName) == 0 && entry->function != nullptr) {
        return reinterpret_cast<FARPROC>(entry->function);
      }
    }
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

KELC_HOST_API BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  // A null handle and a failed dlclose both report ERROR_INVALID_HANDLE.
  if (hLibModule == nullptr || ::dlclose(hLibModule) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
