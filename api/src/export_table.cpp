// Exports published under decorated names, which no ELF symbol can carry.
// The host's GetProcAddress looks them up here.
#include <kelc/export_table.h>

#include "decorated_exports.h"

namespace {

template <typename Function>
void (*entry(Function* function))() {
  return reinterpret_cast<void (*)()>(function);
}

}  // namespace

extern "C" const KelcExport kelc_export_table[] = {
#ifndef LEGACY_MANAGER_INTERFACE
    {"?GetUSBControllerName@@YGHEPADE@Z", entry(&kelapi::GetUSBControllerName)},
#endif
    {"?SetUpEventHandle@@YGEPAX0@Z", entry(&kelapi::SetUpEventHandle)},
#ifndef LEGACY_MANAGER_INTERFACE
    {"?Set_Manual_RightClick_Status@@YGHH@Z", entry(&kelapi::Set_Manual_RightClick_Status)},
#endif
    {nullptr, nullptr},
};
