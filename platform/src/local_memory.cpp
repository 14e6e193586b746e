// LocalAlloc / LocalFree: fixed blocks from the C heap, which is what the
// callers (FormatMessageA's allocated text, scratch buffers) need.
#include <cstdlib>
#include <cstring>

#include <windows.h>

extern "C" {

KELC_HOST_API HLOCAL WINAPI LocalAlloc(UINT uFlags, size_t uBytes) {
  if ((uFlags & ~LMEM_ZEROINIT) != 0) {  // moveable memory is not offered
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* block = (uFlags & LMEM_ZEROINIT) != 0 ? std::calloc(uBytes == 0 ? 1 : uBytes, 1)
                                               : std::malloc(uBytes == 0 ? 1 : uBytes);
  if (block == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return block;
}

KELC_HOST_API HLOCAL WINAPI LocalFree(HLOCAL hMem) {
  std::free(hMem);
  return nullptr;
}

}  // extern "C"
