// Who may reach the machine's sockets and change its files, the same for
// every socket the suite serves (control devices, controllers' control
// sockets, windows, services) and every file and folder it makes, whatever
// the umask of the process that made them.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include <kelc/api.h>

namespace kelc {

// Sockets: the owner and the group may connect; the peer check then lets
// only the owner's user (and root) be served.
inline constexpr mode_t kSocketMode = 0660;
// Files and folders: only the owner writes.
inline constexpr mode_t kFileMode = 0644;
inline constexpr mode_t kFolderMode = 0755;

// Gives the socket file at path kSocketMode; false with errno on failure.
KELC_API bool restrict_socket(const std::filesystem::path& path);

// The peer of a connected Unix socket runs as this process's user or root.
KELC_API bool peer_is_trusted(int connection_fd);

// Creates the folder and any missing parents with kFolderMode (a group- or
// world-writable umask notwithstanding). Throws std::filesystem_error.
KELC_API void create_folders(const std::filesystem::path& folder);
KELC_API void create_folders(const std::filesystem::path& folder, std::error_code& error) noexcept;

// Writes text to a temporary beside path (kFileMode), flushes it to the disk
// and renames it into place. False when that failed; path is then untouched.
KELC_API bool write_file_atomically(const std::filesystem::path& path, std::string_view text);

}  // namespace kelc
