// Driver installation for Plug and Play devices.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#define INSTALLFLAG_FORCE 0x00000001u
#define INSTALLFLAG_READONLY 0x00000002u
#define INSTALLFLAG_NONINTERACTIVE 0x00000004u
#define INSTALLFLAG_BITS 0x00000007u

#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif

// Installs the driver of FullInfPath on every present device whose hardware
// or compatible ids hold HardwareId: the INF goes to C:\WINDOWS\inf as the
// next free oemN.inf (an identical one already there is reused) with its
// oemN.pnf, the files of the install section's CopyFiles are copied from the
// INF's folder, the AddService entries are made, the devices are bound
// (Service, driver key with InfPath) and their service is started. Without
// INSTALLFLAG_FORCE a device already bound to the same or a newer driver
// version is left alone (ERROR_NO_MORE_ITEMS when that is every device).
// ERROR_NO_SUCH_DEVINST when no present device has the id.
KELC_HOST_API BOOL WINAPI UpdateDriverForPlugAndPlayDevicesA(HWND hwndParent, LPCSTR HardwareId,
                                                             LPCSTR FullInfPath,
                                                             DWORD InstallFlags,
                                                             BOOL* bRebootRequired);

#ifdef __cplusplus
}
#endif
