// Exports published under decorated names only (see export_table.cpp); they
// are plain C++ functions so that no plain-named symbol leaves the library.
#pragma once

#include <windows.h>

namespace kelapi {

BYTE SetUpEventHandle(void* handle, void* event);
#ifndef LEGACY_MANAGER_INTERFACE
int GetUSBControllerName(BYTE index, char* buffer, BYTE length);
int Set_Manual_RightClick_Status(int on);
#endif

}  // namespace kelapi
