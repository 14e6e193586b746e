// The machine root and Windows-shaped path resolution.
#include <kelc/host.h>
#include <kelc/socket_access.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include <windows.h>

#include "text.h"

namespace fs = std::filesystem;

namespace kelc {

fs::path machine_root() {
  if (const char* root = std::getenv("KELC_ROOT"); root != nullptr && *root != '\0') return root;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    const passwd* entry = getpwuid(getuid());
    home = entry != nullptr ? entry->pw_dir : "/tmp";
  }
  return fs::path(home) / ".local" / "state" / "kelc";
}

void set_machine_root(const fs::path& root) {
  // Absolute, so programs started in another folder reach the same machine.
  // Everything root-dependent compares against machine_root() on use, so
  // the environment is the one place the root is kept.
  const fs::path absolute = fs::absolute(root);
  ::setenv("KELC_ROOT", absolute.c_str(), 1);
}

void prepare_machine_root(const fs::path& root) {
  // Every folder the machine's programs make files and sockets in, made
  // here with its mode: later makers find them and leave them as they are.
  for (const char* folder : {"c/WINDOWS/system32/drivers", "c/WINDOWS/inf", "run/dev", "run/emu",
                             "run/pids", "run/log", "run/win", "run/svc", "emu"}) {
    create_folders(root / folder);
  }
}

fs::path run_dir() { return machine_root() / "run"; }

fs::path device_socket(std::string_view name) { return run_dir() / "dev" / std::string(name); }

fs::path emulator_dir(std::string_view controller) {
  return machine_root() / "emu" / std::string(controller);
}

fs::path debug_log_path() { return run_dir() / "debug.log"; }

std::optional<fs::path> find_in_folder(const fs::path& folder, std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  std::error_code ec;
  fs::path exact = folder / std::string(name);
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;

  // Several spellings may exist on a case-sensitive file system; take the
  // smallest so the answer does not depend on directory order.
  std::optional<fs::path> best;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    fs::path candidate = it->path().filename();
    if (detail::iequals(candidate.native(), name) && (!best || candidate < best->filename())) {
      best = it->path();
    }
  }
  return best;
}

namespace {

std::vector<std::string_view> split_components(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    size_t cut = path.find_first_of("\\/");
    std::string_view part = path.substr(0, cut);
    if (!part.empty()) parts.push_back(part);
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return parts;
}

bool is_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

}  // namespace

fs::path host_path(std::string_view windows_path) {
  fs::path result;
  fs::path floor;  // ".." never climbs above a drive's root
  if (is_drive(windows_path)) {
    result = machine_root() / std::string(1, detail::ascii_lower(windows_path[0]));
    floor = result;
    windows_path.remove_prefix(2);
  } else if (windows_path.starts_with('/')) {
    result = "/";
    floor = result;
  } else if (windows_path.starts_with('\\')) {
    result = machine_root() / "c";  // rooted without a drive: the current drive, C:
    floor = result;
  } else {
    result = fs::current_path();
  }

  bool folder_exists = true;
  for (std::string_view part : split_components(windows_path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (result != floor && result.has_parent_path()) result = result.parent_path();
      folder_exists = true;
      continue;
    }
    if (folder_exists) {
      if (auto found = find_in_folder(result, part)) {
        result = std::move(*found);
        continue;
      }
      folder_exists = false;
    }
    result /= std::string(part);
  }
  return result;
}

}  // namespace kelc

namespace {

// Windows convention: on success the number of characters copied without
// the terminator; when the buffer is too small, the size it needs including
// the terminator, and the buffer is left alone.
UINT copy_windows_text(const char* text, LPSTR buffer, UINT size) {
  const UINT length = static_cast<UINT>(std::strlen(text));
  if (buffer == nullptr || size <= length) return length + 1;
  std::memcpy(buffer, text, length + 1);
  return length;
}

}  // namespace

extern "C" {

KELC_HOST_API UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
  return copy_windows_text("C:\\WINDOWS", lpBuffer, uSize);
}

KELC_HOST_API UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
  return copy_windows_text("C:\\WINDOWS\\system32", lpBuffer, uSize);
}

}  // extern "C"
