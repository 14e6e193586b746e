// The parameter backup file ("eepdef.eep", "usrdef.eep"): 52 lines with
// CR LF ends. Line 1 and line 52 are fixed texts; lines 2..36 hold the high
// and low byte of parameter words 1..35 (addresses 0x81..0xA3); lines 37..50
// the touch settings; line 51 the sum of every number on lines 2..50.
// Numbers are printed as the suite prints them in its text files: a blank
// (or the minus sign), the digits, one blank.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace outside {

inline constexpr int kBackupWords = 35;  // EEPROM words 1..35, addresses 0x81..0xA3

struct ParameterWord {
  uint8_t high = 0;
  uint8_t low = 0;
  bool operator==(const ParameterWord&) const = default;
};

// The touch settings, normalised: each within the range the file allows.
struct TouchSettings {
  int report_mode = 1;            // 1..3
  int manual_right_click = 0;     // 0 / 1
  int sound_type = 1;             // 1 buzzer, 2 audio
  int right_click_time = 1000;    // 300..1200 ms
  int right_click_enabled = 0;    // 0 / 1
  int double_click_speed = 6;     // 1..10
  int double_click_area = 6;      // 1..6
  int report_status = 0;          // 0 / 1 (1: touch reporting switched off)
  int up_sound = 0;               // 0 / 1
  int down_sound = 0;             // 0 / 1
  int rotation = 0;               // 0..3
  int buzzer_frequency = 1000;    // 200..12000
  int buzzer_duration = 10;       // 5..150
  bool operator==(const TouchSettings&) const = default;
};

struct BackupContents {
  std::array<ParameterWord, kBackupWords> words{};
  TouchSettings settings;
  // The controller the backup was taken from, on a line after the 52 (which
  // readers of the 52-line form never reach); none in files without it.
  std::optional<std::string> controller;
  bool operator==(const BackupContents&) const = default;
};

// The sum written on line 51.
long backup_checksum(const BackupContents& contents);

// The whole file text.
std::string format_backup(const BackupContents& contents);

struct ParsedBackup {
  std::optional<BackupContents> contents;
  std::string error;  // the first fault found, naming its line
};

// Reads a backup file (52 lines, or 53 with the controller line), refusing
// anything damaged: a wrong line count, a
// missing marker, a number out of its range, or a check sum that does not
// add up. Lines may end in CR LF or LF alone.
ParsedBackup parse_backup(std::string_view text);

// The print form of one number: " 5 ", "-5 ".
std::string print_number(long value);

}  // namespace outside
