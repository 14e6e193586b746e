// The library's own message boxes (MessageBoxA) as Qt dialogs, for a program
// with a window; without one the host prints them on standard error.
#pragma once

namespace outside {

void install_qt_message_boxes();

}  // namespace outside
