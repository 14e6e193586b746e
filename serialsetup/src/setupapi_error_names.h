// The SetupAPI error codes by their names in the header's order, for error
// reports of codes the system has no text for.
#pragma once

#include <optional>
#include <string_view>

#include <windows.h>

namespace comrig {

// The first name with this code (the older alias names come after the
// current ones).
std::optional<std::string_view> setupapi_error_name(DWORD code);
size_t setupapi_error_name_count();

}  // namespace comrig
