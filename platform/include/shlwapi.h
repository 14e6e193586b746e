// Shell lightweight utility subset.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// Removes every leading and trailing character found in pszTrimChars, in
// place. TRUE when something was removed.
KELC_HOST_API BOOL WINAPI StrTrimA(LPSTR psz, LPCSTR pszTrimChars);

#ifdef __cplusplus
}
#endif
