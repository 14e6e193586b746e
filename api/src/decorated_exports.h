// Exports published under decorated names only (see export_table.cpp); they
// are plain C++ functions so that no plain-named symbol leaves the library.
#pragma once

#include <windows.h>

namespace kelapi {

int GetUSBControllerName(BYTE index, char* buffer, BYTE length);
BYTE SetUpEventHandle(void* handle, void* event);
int Set_Manual_RightClick_Status(int on);

}  // namespace kelapi
