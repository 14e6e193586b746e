// The installer's one error message: the failed step and why.
#pragma once

#include <string>
#include <string_view>

#include <windows.h>

namespace comrig {

// The system's text for the code, else its SetupAPI name, else the bare code.
std::string error_report_text(std::string_view step, DWORD code);
// Shows the text in a message box with an OK button, captioned "Comrig".
void report_error(std::string_view step, DWORD code);

}  // namespace comrig
