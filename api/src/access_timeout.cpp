// The touch access time-out, in the registry beside the suite's other
// values; the companion is told when it changes. The key belongs to the
// installation: the library never creates it.
#include <kelapi/kelapi.h>

#include "companion.h"
#include "registry_key.h"

namespace kelapi {
namespace {

constexpr const char* kTimeoutValue = "TimeOut";
constexpr UINT kMinTimeoutMs = 500;
constexpr UINT kMaxTimeoutMs = 10000;

#ifdef LEGACY_MANAGER_INTERFACE
constexpr bool kSayWhenUnannounced = false;  // the result alone tells the caller
#else
constexpr bool kSayWhenUnannounced = true;
#endif

}  // namespace
}  // namespace kelapi

extern "C" int WINAPI Set_Touch_Access_Timeout(UINT milliseconds) {
  using namespace kelapi;
  if (milliseconds < kMinTimeoutMs || milliseconds > kMaxTimeoutMs) return 0;
  if (!RegistryKey(kAppKey).write_dword(kTimeoutValue, milliseconds)) return 0;
  if (notify_companion(Notice::AccessTimeout)) return 1;
  if constexpr (kSayWhenUnannounced) show_message("Can't modify timeout!!!");  // the value stays written
  return 0;
}

extern "C" int WINAPI Touch_Access_Timeout(void) {
  using namespace kelapi;
  const auto value = RegistryKey(kAppKey).read_dword(kTimeoutValue);
  return value ? static_cast<int>(*value) : 0;
}
