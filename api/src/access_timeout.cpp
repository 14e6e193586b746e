// The touch access time-out, in the registry beside the suite's other
// values; the companion program is told when it changes. The key belongs
// to the installation: the library never creates it.
#include <kelapi/kelapi.h>

#include "companion.h"

namespace kelapi {
namespace {

constexpr const char* kAppKey = "SYSTEM\\CurrentControlSet\\Control\\NvtApp";
constexpr const char* kTimeoutValue = "TimeOut";
constexpr UINT kMinTimeoutMs = 500;
constexpr UINT kMaxTimeoutMs = 10000;

class AppKey {
 public:
  AppKey() {
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAppKey, 0, KEY_ALL_ACCESS, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  AppKey(const AppKey&) = delete;
  AppKey& operator=(const AppKey&) = delete;
  ~AppKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace
}  // namespace kelapi

extern "C" int WINAPI Set_Touch_Access_Timeout(UINT milliseconds) {
  using namespace kelapi;
  if (milliseconds < kMinTimeoutMs || milliseconds > kMaxTimeoutMs) return 0;
  {
    const AppKey key;
    if (key.get() == nullptr) return 0;
    const DWORD value = milliseconds;
    if (RegSetValueExA(key.get(), kTimeoutValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value) != ERROR_SUCCESS) {
      return 0;
    }
  }
  if (notify_companion(Notice::AccessTimeout)) return 1;
  show_message("Can't modify timeout!!!");  // the value stays written
  return 0;
}

extern "C" int WINAPI Touch_Access_Timeout(void) {
  using namespace kelapi;
  const AppKey key;
  if (key.get() == nullptr) return 0;
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExA(key.get(), kTimeoutValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value) {
    return 0;
  }
  return static_cast<int>(value);
}
