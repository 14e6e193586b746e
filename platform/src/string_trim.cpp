// StrTrimA.
#include <cstring>

#include <shlwapi.h>

extern "C" {

KELC_HOST_API BOOL WINAPI StrTrimA(LPSTR psz, LPCSTR pszTrimChars) {
  // An empty trim set fails, just as null arguments do.
  if (psz == nullptr || pszTrimChars == nullptr || *pszTrimChars == '\0') return FALSE;
  const size_t length = std::strlen(psz);
  size_t first = 0;
  while (first < length && std::strchr(pszTrimChars, psz[first]) != nullptr) ++first;
  size_t last = length;
  while (last > first && std::strchr(pszTrimChars, psz[last - 1]) != nullptr) --last;
  // FALSE also when nothing was trimmed, and the string is then left untouched.
  if (first == 0 && last == length) return FALSE;
  // Source and destination overlap, hence memmove; e.g. "xxabx" trimmed of "x" gives first 2 and
  // last 4, moving "ab" to the front.
  std::memmove(psz, psz + first, last - first);
  psz[last - first] = '\0';
  return TRUE;
}

}  // extern "C"
