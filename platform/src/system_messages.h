// The system's message texts for Win32 error codes, as FormatMessageA gives
// them (ending in CR LF).
#pragma once

#include <optional>
#include <string_view>

#include <windows.h>

namespace kelc::detail {

std::optional<std::string_view> system_message(DWORD code);

}  // namespace kelc::detail
