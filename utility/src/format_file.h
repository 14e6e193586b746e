// The caption file "appEdit321-6.fmt": 92 lines in a fixed order, each a
// free label, "::" and a value. Only the value matters.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace panelora {

inline constexpr std::size_t kFormatLineCount = 92;
inline constexpr const char* kFormatFileName = "appEdit321-6.fmt";

// The text after the first "::", without surrounding blanks; a line without
// "::" gives the whole line minus its first character.
std::string format_value(std::string_view line);

// A flag line's value: on when its leading number is not zero.
bool format_flag(std::string_view value);

// The values of the folder's format file, line 1 first (at most 92; fewer
// when the file is shorter); nothing when there is no such file.
std::optional<std::vector<std::string>> read_format_values(const std::filesystem::path& folder);

}  // namespace panelora
