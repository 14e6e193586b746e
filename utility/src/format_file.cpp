/*
 * Reads the caption file line by line and keeps only each line's trimmed value; a missing file
 * gives nothing, and a short file gives fewer values.
 */
#include "format_file.h"

#include "text_file.h"

namespace panelora {

std::string format_value(std::string_view line) {
  const std::size_t separator = line.find("::");
  // A line without "::" loses its first character; an empty line stays empty, because substr(1) on
  // it would throw.
  if (separator == std::string_view::npos) return trim_spaces(line.empty() ? line : line.substr(1));
  return trim_spaces(line.substr(separator + 2));
}

bool format_flag(std::string_view value) { return leading_number(value) != 0; }

std::optional<std::vector<std::string>> read_format_values(const std::filesystem::path& folder) {
  const auto file = find_file(folder, kFormatFileName);
  if (!file) return std::nullopt;
  std::vector<std::string> values;
  for (const std::string& line : read_lines(*file, kFormatLineCount)) values.push_back(format_value(line));
  return values;
}

}  // namespace panelora
