// Notices to the companion window of this build.
#include "companion.h"

namespace kelapi {
namespace {

constexpr const char* kCompanionClass = "RightClick";

}  // namespace

bool notify_companion(Notice notice) {
  HWND window = FindWindowA(kCompanionClass, nullptr);
  if (window == nullptr) return false;
  uint32_t code = static_cast<uint32_t>(notice);
  COPYDATASTRUCT data{0, sizeof code, &code};
  // The companion's answer means nothing to the library.
  SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  return true;
}

}  // namespace kelapi
