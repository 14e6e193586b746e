// The parameter backup file: 35 controller parameter words and the touch
// settings, 52 lines of text with a check sum, written beside the program.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <protocol/replies.h>

namespace panelora {

inline constexpr const char* kFactoryBackupName = "eepdef.eep";
inline constexpr const char* kUserBackupName = "usrdef.eep";
inline constexpr std::size_t kBackupWords = 35;  // addresses 0x81..0xA3

// The touch settings as the backup keeps them, out-of-range readings
// already replaced by their defaults.
struct TouchSettings {
  int reportMode = 1;
  int manualRightClick = 0;
  int soundType = 1;
  int rightClickTime = 1000;
  int autoRightClick = 0;
  int doubleClickSpeed = 6;
  int doubleClickArea = 6;
  int reportStatus = 0;
  int upSound = 0;
  int downSound = 0;
  int rotation = 0;
  int buzzerFrequency = 1000;
  int buzzerDuration = 10;
};

// What the driver reports, before normalising.
struct TouchReadings {
  int reportMode = 0;
  int manualRightClick = 0;
  int soundType = 0;
  int rightClickTime = 0;
  int autoRightClick = 0;
  int doubleClickSpeed = 0;
  int doubleClickArea = 0;
  int reportStatus = 0;
  int upSound = 0;
  int downSound = 0;
  int rotation = 0;
  int buzzerFrequency = 0;
  int buzzerDuration = 0;
};

TouchSettings normalise(const TouchReadings& readings);

using BackupWords = std::array<kelc::protocol::ParameterWord, kBackupWords>;

// The whole file: the first line, the words, the settings, the sound type
// again, the sum of lines 2..50 and the last line, each ended by CR LF.
std::string backup_file_text(const BackupWords& words, const TouchSettings& settings);

// Whether the folder holds a valid backup: "eepdef.eep" whose first line
// has "Modify_This_File" after its first character.
bool backup_present(const std::filesystem::path& folder);

// Where the next backup goes: "eepdef.eep" while there is none of that name
// in the folder (the factory copy), else "usrdef.eep".
std::filesystem::path backup_target(const std::filesystem::path& folder);

}  // namespace panelora
