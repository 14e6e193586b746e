// An INF file read into sections and lines: keys and fields with quotes
// removed and %strkey% tokens replaced from [Strings].
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <windows.h>

namespace kelc::detail {

struct InfLine {
  std::optional<std::string> key;   // the text before '=', when there is one
  std::vector<std::string> fields;  // fields 1..n
  unsigned number = 0;              // line number in the file, 1-based

  // Field 0 is the key; a keyless line of one field has that field as key.
  std::optional<std::string_view> field(size_t index) const;
  std::optional<std::string_view> effective_key() const;
};

struct InfSection {
  std::string name;
  std::vector<InfLine> lines;
};

struct InfParseError {
  DWORD code = 0;     // ERROR_EXPECTED_SECTION_NAME, ERROR_GENERAL_SYNTAX, ...
  unsigned line = 0;  // where, 1-based
};

class InfFile {
 public:
  // Text in ANSI/UTF-8 (a UTF-8 byte order mark is skipped) or UTF-16LE
  // with its byte order mark.
  static std::variant<InfFile, InfParseError> parse(std::string_view text);

  // Sections of one name (compared without regard to case) are merged.
  const InfSection* section(std::string_view name) const;
  size_t section_index(std::string_view name) const;  // npos when missing
  const std::vector<InfSection>& sections() const { return sections_; }

  // The first field of the first line with this key in the section.
  std::optional<std::string> value(std::string_view section, std::string_view key) const;

  static constexpr size_t npos = static_cast<size_t>(-1);

 private:
  std::vector<InfSection> sections_;
  std::unordered_map<std::string, size_t> index_;  // lower-case name -> position
};

}  // namespace kelc::detail
