/*
 * Parses the text of an INF file into merged, ordered sections of cooked lines. Input is decoded
 * to UTF-8, split into physical lines, stripped of comments and joined across backslash
 * continuations; each logical line then either opens a section or is split into a raw key and raw
 * fields. Once all sections are known, [Strings] is cooked into a lower-case lookup table, and
 * every other section's keys and fields are cooked against it. Parsing stops at the first error,
 * reporting its code and 1-based line number.
 */
#include "inf_file.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include <setupapi.h>

#include "text.h"

namespace kelc::detail {

namespace {

constexpr size_t kMaxSectionName = 255;
constexpr size_t kMaxString = MAX_INF_STRING_LENGTH;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Only code points below 0x10000 arrive here, so at most three bytes are written; for example 0xE9
// becomes 0xC3 0xA9.
void append_utf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// UTF-16LE files (with their byte order mark) become UTF-8; a UTF-8 byte
// order mark is dropped.
std::string decoded(std::string_view text) {
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
      static_cast<unsigned char>(text[1]) == 0xFE) {
    std::string out;
    // Stepping by two from just past the byte order mark drops a trailing odd byte, and each
    // surrogate unit, paired or not, becomes one '?'.
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
      const uint32_t unit = static_cast<unsigned char>(text[i]) |
                            (static_cast<uint32_t>(static_cast<unsigned char>(text[i + 1])) << 8);
      append_utf8(out, unit >= 0xD800 && unit < 0xE000 ? '?' : unit);
    }
    return out;
  }
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return std::string(text);
}

struct PhysicalLine {
  std::string_view text;
  unsigned number;
};

std::vector<PhysicalLine> physical_lines(std::string_view text) {
  std::vector<PhysicalLine> lines;
  unsigned number = 1;
  while (!text.empty()) {
    const size_t cut = text.find_first_of("\r\n");
    lines.push_back({text.substr(0, cut), number++});
    if (cut == std::string_view::npos) break;
    const size_t skip = text.substr(cut).starts_with("\r\n") ? 2 : 1;
    text.remove_prefix(cut + skip);
  }
  return lines;
}

// The line without its comment: a ';' outside quotes starts one.
std::string_view without_comment(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    // Every double quote toggles the state, so a ';' inside quotes, as in "a;b", stays part of the
    // value.
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ';' && !quoted) return line.substr(0, i);
  }
  return line;
}

struct LogicalLine {
  std::string text;
  unsigned number;
};

// Joins lines continued by a trailing backslash.
std::vector<LogicalLine> logical_lines(const std::vector<PhysicalLine>& physical) {
  std::vector<LogicalLine> lines;
  for (size_t i = 0; i < physical.size(); ++i) {
    LogicalLine line{std::string(), physical[i].number};
    for (;;) {
      std::string_view part = trim(without_comment(physical[i].text));
      if (!part.ends_with('\\') || i + 1 >= physical.size()) {
        line.text += part;
        break;
      }
      part.remove_suffix(1);
      line.text += part;
      ++i;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

struct RawLine {
  std::optional<std::string> key;
  std::vector<std::string> fields;
  unsigned number;
};

RawLine split_line(std::string_view text, unsigned number) {
  RawLine raw{std::nullopt, {}, number};
  bool quoted = false;
  size_t start = 0;
  // Running one step past the end and treating it as a comma emits the last field, so every line
  // yields at least one field before the "key =" case below.
  for (size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    const char c = end ? ',' : text[i];
    if (!end && c == '"') quoted = !quoted;
    if (quoted && !end) continue;
    // Only the first unquoted '=' before any comma makes a key: a = "x,y", z gives key "a " and
    // raw fields ' "x,y"' and ' z'; cook removes the blanks and quotes later.
    if (c == '=' && !raw.key && raw.fields.empty()) {
      raw.key = std::string(text.substr(start, i - start));
      start = i + 1;
    } else if (c == ',') {
      raw.fields.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // "key =" with nothing after it has no fields.
  if (raw.key && raw.fields.size() == 1 && trim(raw.fields[0]).empty()) raw.fields.clear();
  return raw;
}

using StringTable = std::map<std::string, std::string>;  // lower-case key -> value

// Quotes removed ("" inside quotes is a quote), surrounding blanks trimmed,
// %strkey% replaced when a table is given (%% is a percent sign).
std::string cook(std::string_view raw, const StringTable* strings) {
  raw = trim(raw);
  std::string out;
  size_t keep = 0;
  bool quoted = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '"') {
      // Inside quotes a doubled quote yields one quote character, so "say ""hi""" cooks to say
      // "hi"; any other quote only toggles the quoted state.
      if (quoted && i + 1 < raw.size() && raw[i + 1] == '"') {
        out += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
      keep = out.size();
      continue;
    }
    // Tokens are expanded inside quotes as well, and an expanded value is not scanned again; a '%'
    // with no later '%' is copied as it stands.
    if (c == '%' && strings != nullptr) {
      const size_t close = raw.find('%', i + 1);
      if (close != std::string_view::npos) {
        const std::string_view token = raw.substr(i + 1, close - i - 1);
        if (token.empty()) {
          out += '%';
        } else if (auto it = strings->find(to_lower(token)); it != strings->end()) {
          out += it->second;
        } else {
          out += raw.substr(i, close - i + 1);  // unknown: left as it stands
        }
        i = close;
        keep = out.size();
        continue;
      }
    }
    out += c;
    // keep marks where the output may end: after a quoted or non-blank character, a quote, or an
    // expansion; the final resize cuts unquoted blanks past that mark.
    if (quoted || !is_space(c)) keep = out.size();
  }
  out.resize(keep);
  return out;
}

struct RawSection {
  std::string name;
  std::vector<RawLine> lines;
};

}  // namespace

std::optional<std::string_view> InfLine::field(size_t index) const {
  if (index == 0) return effective_key();
  // Fields are 1-based: for a = b, c, field 1 is "b", field 2 is "c" and field 3 is nullopt.
  if (index > fields.size()) return std::nullopt;
  return fields[index - 1];
}

std::optional<std::string_view> InfLine::effective_key() const {
  if (key) return *key;
  if (fields.size() == 1) return fields[0];
  return std::nullopt;
}

std::variant<InfFile, InfParseError> InfFile::parse(std::string_view input) {
  const std::string text = decoded(input);
  const auto physical = physical_lines(text);
  for (const PhysicalLine& line : physical) {
    if (line.text.find('\0') != std::string_view::npos) {
      return InfParseError{ERROR_GENERAL_SYNTAX, line.number};
    }
  }

  // Sections by lower-case name, so merging repeats stays linear in the
  // file's size; each remembers when it was last opened, which orders them.
  std::vector<RawSection> raw_sections;
  // Per section, the count of headers seen when it was last opened. The values are distinct, so
  // the unstable sort below still yields one order: [A] [B] [A] gives A=3, B=2, ordered B then A.
  std::vector<size_t> last_opened;
  size_t opened_count = 0;
  std::unordered_map<std::string, size_t> by_name;
  RawSection* current = nullptr;
  for (const LogicalLine& line : logical_lines(physical)) {
    const std::string_view content = line.text;
    if (content.empty()) continue;
    if (content.front() == '[') {
      // Text after the closing bracket is ignored; a header without one, or with a blank name,
      // fails with ERROR_BAD_SECTION_NAME_LINE.
      const size_t close = content.find(']');
      if (close == std::string_view::npos) {
        return InfParseError{ERROR_BAD_SECTION_NAME_LINE, line.number};
      }
      const std::string_view name = trim(content.substr(1, close - 1));
      if (name.empty()) return InfParseError{ERROR_BAD_SECTION_NAME_LINE, line.number};
      if (name.size() > kMaxSectionName) {
        return InfParseError{ERROR_SECTION_NAME_TOO_LONG, line.number};
      }
      // Lines of a repeated section join the first one; it becomes current
      // and moves after the others.
      const auto [found, added] = by_name.try_emplace(to_lower(name), raw_sections.size());
      if (added) {
        raw_sections.push_back({std::string(name), {}});
        last_opened.push_back(0);
      }
      last_opened[found->second] = ++opened_count;
      current = &raw_sections[found->second];
      continue;
    }
    if (current == nullptr) return InfParseError{ERROR_EXPECTED_SECTION_NAME, line.number};
    current->lines.push_back(split_line(content, line.number));
  }
  {
    std::vector<size_t> order(raw_sections.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return last_opened[a] < last_opened[b]; });
    std::vector<RawSection> ordered;
    ordered.reserve(order.size());
    for (const size_t i : order) ordered.push_back(std::move(raw_sections[i]));
    raw_sections = std::move(ordered);
  }

  StringTable strings;
  // [Strings] keys and values are cooked without substitution. Only lines with an explicit key and
  // at least one field count, the first field is the value, and for a repeated key the first line
  // wins because emplace keeps an existing entry.
  for (const RawSection& section : raw_sections) {
    if (!iequals(section.name, "Strings")) continue;
    for (const RawLine& line : section.lines) {
      if (!line.key || line.fields.empty()) continue;
      strings.emplace(to_lower(cook(*line.key, nullptr)), cook(line.fields[0], nullptr));
    }
  }

  InfFile file;
  for (const RawSection& raw : raw_sections) {
    const bool string_section = iequals(raw.name, "Strings");
    const StringTable* table = string_section ? nullptr : &strings;
    InfSection section{raw.name, {}};
    for (const RawLine& line : raw.lines) {
      InfLine cooked;
      cooked.number = line.number;
      if (line.key) cooked.key = cook(*line.key, table);
      for (const std::string& field : line.fields) {
        cooked.fields.push_back(cook(field, table));
        // A field must stay below MAX_INF_STRING_LENGTH characters so that a terminated copy fits;
        // keys are not checked.
        if (cooked.fields.back().size() >= kMaxString) {
          return InfParseError{ERROR_GENERAL_SYNTAX, line.number};
        }
      }
      section.lines.push_back(std::move(cooked));
    }
    // Names are unique after merging, so this never collides; the spelling kept is the first
    // header's, and positions follow the order set above.
    file.index_.emplace(to_lower(section.name), file.sections_.size());
    file.sections_.push_back(std::move(section));
  }
  return file;
}

size_t InfFile::section_index(std::string_view name) const {
  const auto found = index_.find(to_lower(name));
  return found == index_.end() ? npos : found->second;
}

const InfSection* InfFile::section(std::string_view name) const {
  const size_t index = section_index(name);
  return index == npos ? nullptr : &sections_[index];
}

std::optional<std::string> InfFile::value(std::string_view section_name,
                                          std::string_view key) const {
  const InfSection* found = section(section_name);
  if (found == nullptr) return std::nullopt;
  for (const InfLine& line : found->lines) {
    const auto line_key = line.effective_key();
    // Only lines with an explicit '=' are considered, so a keyless single-field line is skipped
    // even though it has an effective key; a key with no fields yields an empty string rather than
    // nullopt.
    if (line.key && line_key && iequals(*line_key, key)) {
      if (line.fields.empty()) return std::string();
      return line.fields[0];
    }
  }
  return std::nullopt;
}

}  // namespace kelc::detail
