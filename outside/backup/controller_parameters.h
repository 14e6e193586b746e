// Taking a controller's backup and putting it back: the 35 parameter words
// (addresses 0x81..0xA3) over the command channel and the touch settings
// through the library.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backup_file.h"

namespace outside {

struct BackupTaken {
  std::optional<BackupContents> contents;
  std::string error;
};

// Every word must be read: a backup with holes would write zeros back.
BackupTaken take_backup(const std::string& controller);

struct RestoreResult {
  bool opened = false;          // false: nothing was touched
  std::vector<std::string> problems;  // empty: everything came back
};

RestoreResult restore_backup(const std::string& controller, const BackupContents& backup);

}  // namespace outside
