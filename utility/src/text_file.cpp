#include "text_file.h"

#include <kelc/host.h>

#include <fstream>
#include <limits>

namespace panelora {

std::optional<std::filesystem::path> find_file(const std::filesystem::path& folder, std::string_view name) {
  try {
    return kelc::find_in_folder(folder, name);
  } catch (const std::exception&) {
    return std::nullopt;  // an unreadable folder holds nothing we can use
  }
}

std::vector<std::string> read_lines(const std::filesystem::path& file, std::size_t max_lines) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  if (!in) return lines;
  std::string line;
  while (lines.size() < max_lines) {
    const int c = in.get();
    if (c == std::char_traits<char>::eof()) {
      if (!line.empty()) lines.push_back(std::move(line));
      break;
    }
    if (c == '\r' || c == '\n') {
      if (c == '\r' && in.peek() == '\n') in.get();
      lines.push_back(std::move(line));
      line.clear();
      continue;
    }
    line.push_back(static_cast<char>(c));
  }
  return lines;
}

long leading_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long value = 0;
  constexpr long kLimit = std::numeric_limits<long>::max() / 10 - 9;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value < kLimit) value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

std::string trim_spaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace panelora
