/*
 * Maps Windows version numbers to the remover's codes, and from the code decides whether serial
 * ports must be released before removal.
 */
#include "version_code.h"

namespace remover {

int version_code(DWORD major, DWORD minor, DWORD platform) {
  if (major == 3 && minor == 51) return 351;
  // Version 4.0 is split by platform: NT gives 400, otherwise 95.
  if (major == 4 && minor == 0) return platform == VER_PLATFORM_WIN32_NT ? 400 : 95;
  if (major == 4 && minor == 10) return 98;
  if (major == 4 && minor == 90) return 99;
  if (major == 5 && minor == 0) return 2000;
  if (major == 5 && minor == 1) return 2003;
  if (major == 6 && minor == 0) return 2006;
  if (major == 6 && minor == 1) return 2009;
  // Any other version, newer ones included, gives 0, which releases_ports rejects.
  return 0;
}

int current_version_code() {
  OSVERSIONINFOEXA extended{};
  extended.dwOSVersionInfoSize = sizeof extended;
  // The extended structure is tried first; when that call fails, the plain structure is tried.
  if (GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&extended))) {
    return version_code(extended.dwMajorVersion, extended.dwMinorVersion, extended.dwPlatformId);
  }
  OSVERSIONINFOA plain{};
  plain.dwOSVersionInfoSize = sizeof plain;
  if (GetVersionExA(&plain)) {
    return version_code(plain.dwMajorVersion, plain.dwMinorVersion, plain.dwPlatformId);
  }
  return 0;
}

bool releases_ports(int code) {
  return code == 2000 || code == 2003 || code == 2006 || code == 2009 || code == 400;
}

}  // namespace remover
