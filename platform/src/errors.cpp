// Last error, one per thread as on Windows.
#include <windows.h>

namespace {
thread_local DWORD last_error = ERROR_SUCCESS;
}

extern "C" {

KELC_HOST_API DWORD WINAPI GetLastError(void) { return last_error; }

KELC_HOST_API void WINAPI SetLastError(DWORD error) { last_error = error; }

}  // extern "C"
