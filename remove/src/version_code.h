// The Windows version as the remover's one number (2003 for 5.1, ...).
#pragma once

#include <windows.h>

namespace remover {

int version_code(DWORD major, DWORD minor, DWORD platform);
// From GetVersionExA, the extended structure first; 0 when both fail.
int current_version_code();
// The versions whose RS232 driver holds serial ports to give back.
bool releases_ports(int code);

}  // namespace remover
