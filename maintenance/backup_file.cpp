/*
 * Reads and writes the 52-line parameter backup text. format_backup prints the heading, 35 lines
 * of two bytes, the 13 settings in kSettingLines order, the sound type again, the check sum and
 * the closing line, plus an optional controller line. parse_backup checks the same layout in the
 * same order and stops at the first fault, naming its line. format_backup, parse_backup and
 * backup_checksum all walk kSettingLines, so its order decides which line holds which setting.
 */
#include "backup_file.h"

#include <charconv>
#include <vector>

namespace outside {
namespace {

constexpr std::string_view kFirstLine = "!!!__Don't_Modify_This_File_Please__!!";
constexpr std::string_view kLastLine = "   !!! Don't Modify This File Please !!!";
// parse_backup searches the first and last lines only for these markers; the full lines above are
// used only when writing.
constexpr std::string_view kFirstMarker = "Modify_This_File";
constexpr std::string_view kLastMarker = "Modify This File";
constexpr std::string_view kLineEnd = "\r\n";
// 1 heading + 35 word lines + 13 settings + 1 repeated sound type + 1 check sum + 1 closing line =
// 52.
constexpr size_t kLineCount = 52;
constexpr std::string_view kControllerPrefix = "Controller: ";

// One setting line: the TouchSettings member it fills, its name for error messages, and the
// inclusive range accepted on reading.
struct SettingLine {
  int TouchSettings::*field;
  const char* name;
  int lo;
  int hi;
};
// Lines 37..49 in file order; line 50 repeats the sound type.
constexpr SettingLine kSettingLines[] = {
    {&TouchSettings::report_mode, "report mode", 1, 3},
    {&TouchSettings::manual_right_click, "manual right click", 0, 1},
    {&TouchSettings::sound_type, "sound type", 1, 2},
    {&TouchSettings::right_click_time, "right-click time", 300, 1200},
    {&TouchSettings::right_click_enabled, "auto right click", 0, 1},
    {&TouchSettings::double_click_speed, "double-click speed", 1, 10},
    {&TouchSettings::double_click_area, "double-click area", 1, 6},
    {&TouchSettings::report_status, "touch-report status", 0, 1},
    {&TouchSettings::up_sound, "touch-up sound", 0, 1},
    {&TouchSettings::down_sound, "touch-down sound", 0, 1},
    {&TouchSettings::rotation, "rotation", 0, 3},
    {&TouchSettings::buzzer_frequency, "buzzer frequency", 200, 12000},
    {&TouchSettings::buzzer_duration, "buzzer duration", 5, 150},
};
constexpr int kFirstSettingLine = 37;
constexpr int kSoundTypeAgainLine = 50;
constexpr int kChecksumLine = 51;

// Splits at LF and drops one CR before it. A final LF adds no empty line, but a blank line in the
// middle still counts, and empty text gives no lines.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The numbers of a line: blanks around each, nothing else.
std::optional<std::vector<long>> numbers_of(std::string_view line) {
  std::vector<long> numbers;
  size_t at = 0;
  while (true) {
    while (at < line.size() && line[at] == ' ') ++at;
    // An empty or all-blank line gives an empty list.
    if (at == line.size()) return numbers;
    long value = 0;
    const auto [end, error] = std::from_chars(line.data() + at, line.data() + line.size(), value);
    // from_chars accepts a leading minus but not a plus, and refuses values outside long's range.
    if (error != std::errc{}) return std::nullopt;
    at = static_cast<size_t>(end - line.data());
    // A number must be followed by a blank or the end, so "12x" and "3,4" are refused.
    if (at < line.size() && line[at] != ' ') return std::nullopt;
    numbers.push_back(value);
  }
}

std::string line_error(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

}  // namespace

std::string print_number(long value) { return (value < 0 ? "" : " ") + std::to_string(value) + " "; }

long backup_checksum(const BackupContents& contents) {
  long sum = 0;
  for (const ParameterWord& w : contents.words) sum += w.high + w.low;
  for (const SettingLine& s : kSettingLines) sum += contents.settings.*s.field;
  return sum + contents.settings.sound_type;  // line 50
}

std::string format_backup(const BackupContents& contents) {
  std::string text;
  auto line = [&text](std::string_view content) {
    text += content;
    text += kLineEnd;
  };
  line(kFirstLine);
  for (const ParameterWord& w : contents.words) line(print_number(w.high) + print_number(w.low));
  for (const SettingLine& s : kSettingLines) line(print_number(contents.settings.*s.field));
  line(print_number(contents.settings.sound_type));
  line(print_number(backup_checksum(contents)));
  line(kLastLine);
  // The controller line is written only when a controller is set.
  if (contents.controller) line(std::string(kControllerPrefix) + *contents.controller);
  return text;
}

ParsedBackup parse_backup(std::string_view text) {
  std::vector<std::string_view> lines = split_lines(text);
  std::optional<std::string> controller;
  // A 53rd line is taken as the controller only if it starts with the prefix and has text after
  // it. Otherwise the count check below refuses the file.
  if (lines.size() == kLineCount + 1 && lines.back().starts_with(kControllerPrefix) &&
      lines.back().size() > kControllerPrefix.size()) {
    controller = std::string(lines.back().substr(kControllerPrefix.size()));
    lines.pop_back();
  }
  if (lines.size() != kLineCount)
    return {std::nullopt, "the file has " + std::to_string(lines.size()) + " lines instead of 52"};
  // As the utility tests it: the marker stands after the first character.
  const size_t marker = lines[0].find(kFirstMarker);
  if (marker == std::string_view::npos || marker == 0) return {std::nullopt, line_error(1, "the backup heading is missing")};
  // The closing line only has to contain its marker somewhere.
  if (lines[kLineCount - 1].find(kLastMarker) == std::string_view::npos)
    return {std::nullopt, line_error(52, "the closing line is missing")};

  BackupContents contents;
  for (int k = 0; k < kBackupWords; ++k) {
    const int number = k + 2;
    const auto values = numbers_of(lines[static_cast<size_t>(number - 1)]);
    // A word line needs exactly two numbers, each within 0..255.
    if (!values || values->size() != 2 || (*values)[0] < 0 || (*values)[0] > 255 || (*values)[1] < 0 ||
        (*values)[1] > 255)
      return {std::nullopt, line_error(number, "expected the two bytes of parameter word " + std::to_string(k + 1) +
                                                   " (0..255 each)")};
    contents.words[static_cast<size_t>(k)] = {static_cast<uint8_t>((*values)[0]), static_cast<uint8_t>((*values)[1])};
  }
  auto single = [&lines](int number) -> std::optional<long> {
    const auto values = numbers_of(lines[static_cast<size_t>(number - 1)]);
    if (!values || values->size() != 1) return std::nullopt;
    return values->front();
  };
  int number = kFirstSettingLine;
  for (const SettingLine& s : kSettingLines) {
    const auto value = single(number);
    if (!value || *value < s.lo || *value > s.hi)
      return {std::nullopt, line_error(number, std::string("expected the ") + s.name + " (" + std::to_string(s.lo) +
                                                   ".." + std::to_string(s.hi) + ")")};
    contents.settings.*s.field = static_cast<int>(*value);
    ++number;
  }
  const auto again = single(kSoundTypeAgainLine);
  if (!again || *again != contents.settings.sound_type)
    return {std::nullopt, line_error(kSoundTypeAgainLine, "the sound type differs from line 39")};
  const auto sum = single(kChecksumLine);
  const long expected = backup_checksum(contents);
  if (!sum) return {std::nullopt, line_error(kChecksumLine, "the check sum is missing")};
  if (*sum != expected)
    return {std::nullopt, line_error(kChecksumLine, "the check sum is " + std::to_string(*sum) +
                                                        " but the values add up to " + std::to_string(expected))};
  // The controller is attached only after every other check has passed.
  contents.controller = std::move(controller);
  return {contents, {}};
}

}  // namespace outside
