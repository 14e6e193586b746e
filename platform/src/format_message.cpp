// FormatMessageA for system error texts.
#include <algorithm>
#include <cstring>

#include <windows.h>

#include "c_boundary.h"
#include "system_messages.h"

namespace {

// Only the low ten bits, the primary language of a LANGID, are compared, so any English
// sublanguage passes, for example MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US); zero lets the
// function choose and is also accepted.
bool language_available(DWORD language) {
  const DWORD primary = language & 0x3FFu;
  return language == 0 || primary == LANG_NEUTRAL || primary == LANG_ENGLISH;
}

}  // namespace

extern "C" {

KELC_HOST_API DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID, DWORD dwMessageId,
                                          DWORD dwLanguageId, LPSTR lpBuffer, DWORD nSize,
                                          va_list*) {
  return kelc::detail::guarded<DWORD>(0, [&]() -> DWORD {
    // Any flag outside this set, such as FORMAT_MESSAGE_FROM_STRING or
    // FORMAT_MESSAGE_FROM_HMODULE, makes the call fail with ERROR_INVALID_PARAMETER, and
    // FORMAT_MESSAGE_FROM_SYSTEM itself is required.
    constexpr DWORD kSupported = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                                 FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                                 FORMAT_MESSAGE_MAX_WIDTH_MASK;
    if ((dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || (dwFlags & ~kSupported) != 0 ||
        lpBuffer == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (!language_available(dwLanguageId)) {
      SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
      return 0;
    }
    const auto text = kelc::detail::system_message(dwMessageId);
    if (!text) {
      SetLastError(ERROR_MR_MID_NOT_FOUND);
      return 0;
    }
    const auto length = static_cast<DWORD>(text->size());
    if ((dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
      // In allocate mode nSize is a minimum size for the block; the block always holds at least
      // the text and its terminator, and the caller releases it with LocalFree.
      auto* block = static_cast<char*>(LocalAlloc(LMEM_FIXED, std::max<size_t>(length + 1, nSize)));
      if (block == nullptr) return 0;
      std::memcpy(block, text->data(), length);
      block[length] = '\0';
      std::memcpy(lpBuffer, &block, sizeof block);  // lpBuffer is really a char**
      return length;
    }
    // The returned length excludes the terminator, so the buffer needs one more byte: a
    // 10-character message needs nSize of at least 11.
    if (nSize <= length) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(lpBuffer, text->data(), length);
    lpBuffer[length] = '\0';
    return length;
  });
}

}  // extern "C"
