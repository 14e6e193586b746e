/*
 * Finds the right-button program's window by its title, and shows message boxes owned by no
 * window.
 */
#include "companion.h"

namespace kelapi {
namespace {

constexpr const char* kRightButtonTitle = "RClick";

}  // namespace

HWND right_button_window() { return FindWindowA(nullptr, kRightButtonTitle); }

void show_message(const char* text, const char* caption) { MessageBoxA(nullptr, text, caption, MB_OK); }

}  // namespace kelapi
