#include "companion.h"

namespace kelapi {
namespace {

constexpr const char* kCompanionClass = "RightClick";
constexpr const char* kRightButtonTitle = "RClick";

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

HWND right_button_window() { return FindWindowA(nullptr, kRightButtonTitle); }

void show_message(const char* text, const char* caption) { MessageBoxA(nullptr, text, caption, MB_OK); }

}  // namespace kelapi
