// System information, environment, files, the program's own path, system
// message texts and local memory. Included at the end of windows.h.
#pragma once

#include <cstdarg>

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef HANDLE HLOCAL;
typedef BOOL* PBOOL;

#ifndef ERROR_INVALID_NAME
#define ERROR_INVALID_NAME 123L
#endif
#ifndef ERROR_ENVVAR_NOT_FOUND
#define ERROR_ENVVAR_NOT_FOUND 203L
#endif
#ifndef ERROR_MR_MID_NOT_FOUND
#define ERROR_MR_MID_NOT_FOUND 317L
#endif
#ifndef ERROR_RESOURCE_LANG_NOT_FOUND
#define ERROR_RESOURCE_LANG_NOT_FOUND 1815L
#endif

// ---- version ------------------------------------------------------------------
#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u
#define VER_NT_WORKSTATION 0x1u

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;

typedef struct _OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXA, *POSVERSIONINFOEXA, *LPOSVERSIONINFOEXA;

// The machine's configured version (kelc::windows_version). dwOSVersionInfoSize
// picks the plain or the extended structure; the extended one fails on the 9x
// platform, as it does there. On 9x the build number's high word carries the
// major and minor version.
KELC_HOST_API BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);

// ---- sound ------------------------------------------------------------------------
// The machine has no speaker: a beep is appended to root/run/beep.log as
// "beep <frequency> <duration>", the way the device managers log theirs, and
// the call returns after the duration, as the sound would end. Frequencies
// outside 37..32767 Hz fail with ERROR_INVALID_PARAMETER.
KELC_HOST_API BOOL WINAPI Beep(DWORD dwFreq, DWORD dwDuration);

// ---- environment ------------------------------------------------------------------
// "windir" and "SystemRoot" name the Windows directory C:\WINDOWS unless the
// process environment sets them; other names come from the process
// environment (an exact match first, then one without regard to case). An
// empty variable reads as length 0.
KELC_HOST_API DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);

// ---- files ------------------------------------------------------------------------
// The path may be Windows-shaped. Folders are not deleted (ERROR_ACCESS_DENIED).
KELC_HOST_API BOOL WINAPI DeleteFileA(LPCSTR lpFileName);
// The path of a loaded module as the host spells it ("/usr/.../bin/Comrig");
// a null module is the running program. A short buffer gets the path cut to
// nSize - 1 characters, terminated, and ERROR_INSUFFICIENT_BUFFER.
KELC_HOST_API DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

// ---- local memory -----------------------------------------------------------------
#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
// Only fixed memory; LMEM_MOVEABLE is refused.
KELC_HOST_API HLOCAL WINAPI LocalAlloc(UINT uFlags, size_t uBytes);
// NULL on success, as on Windows.
KELC_HOST_API HLOCAL WINAPI LocalFree(HLOCAL hMem);

// ---- message texts ------------------------------------------------------------------
#define LANG_NEUTRAL 0x00u
#define LANG_ENGLISH 0x09u
#define SUBLANG_NEUTRAL 0x00u
#define SUBLANG_DEFAULT 0x01u
#define SUBLANG_ENGLISH_US 0x01u
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000u
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FFu

// FORMAT_MESSAGE_FROM_SYSTEM only: the text of a Win32 error code, ending in
// CR LF as Windows gives it, in the neutral, default or English language.
// Codes without a text (the SetupAPI 0xE... codes among them) fail with
// ERROR_MR_MID_NOT_FOUND. With FORMAT_MESSAGE_ALLOCATE_BUFFER, lpBuffer is
// really a char** that receives a LocalAlloc'd text. Inserts are left as
// they stand.
KELC_HOST_API DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId,
                                          DWORD dwLanguageId, LPSTR lpBuffer, DWORD nSize,
                                          va_list* Arguments);

#ifdef __cplusplus
}
#endif
