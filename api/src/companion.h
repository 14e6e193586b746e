// The separately running companion program that plays the touch sounds and
// performs right clicks: its window of class "RightClick" hears about
// changed settings, and its window titled "RClick" is the right-button
// program. Also the message boxes the library shows.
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

// Sends the notice to the companion window (WM_COPYDATA carrying the 32-bit
// code) and waits until it was handled; false when there is no such window.
bool notify_companion(Notice notice);

// The right-button program's window, found by its title; null when missing.
HWND right_button_window();

// A message box owned by no window with an OK button; caption "MyApp"
// unless given.
void show_message(const char* text, const char* caption = "MyApp");

}  // namespace kelapi
