// The utility's loose text files: single-byte text, CR LF line ends, looked
// up by bare name in one folder without regard to case.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace panelora {

// The file of that bare name in the folder, matched without regard to case.
std::optional<std::filesystem::path> find_file(const std::filesystem::path& folder, std::string_view name);

// Up to max_lines lines without their line ends (CR LF, LF or CR); reading
// stops at the end of the file. Empty when the file cannot be opened.
std::vector<std::string> read_lines(const std::filesystem::path& file, std::size_t max_lines);

// A number as the files and labels give it: leading blanks, an optional
// sign, then digits; 0 when there are none. Never fails.
long leading_number(std::string_view text);

// Without leading and trailing blanks (spaces only).
std::string trim_spaces(std::string_view text);

// A number in the print form of the utility's text files: a blank (or the
// minus sign), the digits, one blank after.
std::string print_form(long value);

// Writes the file under a temporary name in its folder and renames it into
// place, so a failed write leaves the old file as it was. Returns the
// reason when it failed.
std::optional<std::string> replace_file(const std::filesystem::path& file, std::string_view content);

}  // namespace panelora
