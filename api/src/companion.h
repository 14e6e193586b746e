// The separately running companion that plays the touch sounds and
// performs right clicks, and hears about changed settings: the window of
// class "RightClick" in this build, the service "Sorvane Service" in the
// older one. Also the right-button program's window titled "RClick", and
// the message boxes the library shows.
#pragma once

#include <cstdint>

#include <windows.h>

namespace kelapi {

// Notification codes of changed settings.
enum class Notice : uint32_t {
  SoundTypeBuzzer = 222,
  SoundTypeAudio = 223,
  BuzzerFrequency = 224,
  BuzzerDuration = 225,
  AccessTimeout = 230,
};

// Tells the companion and waits until it has handled the notice. The
// window gets WM_COPYDATA carrying the 32-bit code (true when the window
// exists; its answer is ignored); the service gets the code as a control
// code (true when the service manager, the service and the control call
// all succeed).
bool notify_companion(Notice notice);

// The right-button program's window, found by its title; null when missing.
HWND right_button_window();

// A message box owned by no window with an OK button; caption "MyApp"
// unless given.
void show_message(const char* text, const char* caption = "MyApp");

}  // namespace kelapi
