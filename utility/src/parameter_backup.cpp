/*
 * Turns driver readings into backup values and the backup into text. normalise replaces each
 * out-of-range reading with its default, and backup_file_text lays out the words and those
 * settings line by line with a running sum. backup_present and backup_target use the folder's
 * files to decide whether a factory copy exists and which file the next backup replaces.
 */
#include "parameter_backup.h"

#include <vector>

#include "text_file.h"

namespace panelora {
namespace {

constexpr const char* kFirstLine = "!!!__Don't_Modify_This_File_Please__!!";
constexpr const char* kLastLine = "   !!! Don't Modify This File Please !!!";
constexpr const char* kBackupMarker = "Modify_This_File";

// Keeps a value inside the closed range, else gives the default: within(1500, 300, 1200, 1000) is
// 1000, within(300, 300, 1200, 1000) stays 300.
int within(int value, int lowest, int highest, int otherwise) {
  return value >= lowest && value <= highest ? value : otherwise;
}

int flag(int value) { return value != 0 ? 1 : 0; }
// Only the low 16 bits decide, so 0x10000 reads as off and 0x10001 as on.
int low_word_flag(int value) { return (value & 0xFFFF) != 0 ? 1 : 0; }

}  // namespace

TouchSettings normalise(const TouchReadings& r) {
  TouchSettings s;
  s.reportMode = within(r.reportMode, 1, 3, 1);
  s.manualRightClick = flag(r.manualRightClick);
  // Any reading other than 1, including the zero a TouchReadings starts with, becomes 2.
  s.soundType = r.soundType == 1 ? 1 : 2;
  s.rightClickTime = within(r.rightClickTime, 300, 1200, 1000);
  s.autoRightClick = low_word_flag(r.autoRightClick);
  s.doubleClickSpeed = within(r.doubleClickSpeed, 1, 10, 6);
  s.doubleClickArea = within(r.doubleClickArea, 1, 6, 6);
  s.reportStatus = flag(r.reportStatus);
  s.upSound = low_word_flag(r.upSound);
  s.downSound = low_word_flag(r.downSound);
  s.rotation = within(r.rotation, 0, 3, 0);
  s.buzzerFrequency = within(r.buzzerFrequency, 200, 12000, 1000);
  s.buzzerDuration = within(r.buzzerDuration, 5, 150, 10);
  return s;
}

std::string backup_file_text(const BackupWords& words, const TouchSettings& settings) {
  std::string text = std::string(kFirstLine) + "\r\n";
  long sum = 0;
  for (const kelc::protocol::ParameterWord& word : words) {
    text += print_form(word.high) + print_form(word.low) + "\r\n";  // " 12  34 "
    sum += word.high + word.low;
  }
  const std::vector<int> values{settings.reportMode,      settings.manualRightClick, settings.soundType,
                                settings.rightClickTime,  settings.autoRightClick,   settings.doubleClickSpeed,
                                settings.doubleClickArea, settings.reportStatus,     settings.upSound,
                                settings.downSound,       settings.rotation,         settings.buzzerFrequency,
                                settings.buzzerDuration,  settings.soundType};
  for (const int value : values) {
    text += print_form(value) + "\r\n";
    sum += value;
  }
  // Covers both halves of every word and all 14 values, the sound type twice; with zero words and
  // default settings it is 1+0+1+1000+0+6+6+0+0+0+0+1000+10+1 = 2025.
  text += print_form(sum) + "\r\n";
  text += std::string(kLastLine) + "\r\n";
  return text;
}

bool backup_present(const std::filesystem::path& folder) {
  const auto file = find_file(folder, kFactoryBackupName);
  if (!file) return false;
  const std::vector<std::string> first = read_lines(*file, 1);
  const std::size_t at = first.empty() ? std::string::npos : first.front().find(kBackupMarker);
  // The marker must sit past the first character; an empty file, or one whose first line starts
  // with the marker, counts as no backup.
  return at != std::string::npos && at > 0;
}

std::filesystem::path backup_target(const std::filesystem::path& folder) {
  if (!find_file(folder, kFactoryBackupName)) return folder / kFactoryBackupName;
  // An existing user copy is replaced under the name it has.
  if (const auto user = find_file(folder, kUserBackupName)) return *user;
  return folder / kUserBackupName;
}

}  // namespace panelora
