// Telling the user what happened. Every message also goes to standard
// error, so a started program leaves a trace; a message box is shown only
// where someone can answer it (not on the offscreen or minimal platforms,
// where a modal box would wait forever).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace outside {

// No screen to show a window on: no Qt display platform is in use, or the
// platform asked for draws nowhere.
bool headless();

// Asked before a window program starts Qt, which would abort without a
// display: why no window can be shown, nullopt when one can.
std::optional<std::string> no_window_reason();

void report_error(std::string_view program, std::string_view text);
void report_success(std::string_view program, std::string_view text);

}  // namespace outside
