// Where the backup files are: in the working directory, their names matched
// without regard to case. The user's own copy is "usrdef.eep"; the first
// backup ever made, "eepdef.eep", stays as the factory copy.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace outside {

inline constexpr std::string_view kUserBackup = "usrdef.eep";
inline constexpr std::string_view kFactoryBackup = "eepdef.eep";

// The file to restore from: "usrdef.eep", else "eepdef.eep".
std::optional<std::filesystem::path> backup_to_restore(const std::filesystem::path& folder);

// Writes the text to a temporary file beside the target and renames it into
// place, replacing any spelling of the name. The text says why it failed.
std::optional<std::string> write_backup_file(const std::filesystem::path& folder, std::string_view name,
                                             std::string_view text);

// The whole file; nullopt with the reason when it cannot be read.
std::optional<std::string> read_backup_file(const std::filesystem::path& file, std::string& error);

}  // namespace outside
