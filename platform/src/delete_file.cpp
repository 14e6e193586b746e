// DeleteFileA over unlink, with Windows-shaped paths.
#include <kelc/host.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <windows.h>

#include "c_boundary.h"

extern "C" {

KELC_HOST_API BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    if (lpFileName == nullptr || *lpFileName == '\0') {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    const auto path = kelc::host_path(lpFileName);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    // A folder is not a file: Windows refuses it as well.
    if (S_ISDIR(info.st_mode) || ::unlink(path.c_str()) != 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    return TRUE;
  });
}

}  // extern "C"
