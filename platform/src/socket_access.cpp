/*
 * Creates folders and files with the fixed modes kFolderMode and kFileMode, sets kSocketMode on
 * sockets, and checks who is on the other end of a connection. After creating a folder or file,
 * the code applies its mode again with chmod or fchmod, so the umask cannot narrow it.
 * peer_is_trusted reads the kernel's peer credentials. write_file_atomically writes a temporary
 * file beside the target and renames it over the target.
 */
#include <kelc/socket_access.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kelc {

bool restrict_socket(const std::filesystem::path& path) { return ::chmod(path.c_str(), kSocketMode) == 0; }

// Accepts root or a peer running as this process's effective user; if the credentials cannot be
// read, the peer is refused.
bool peer_is_trusted(int connection_fd) {
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  if (::getsockopt(connection_fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == 0 || credentials.uid == ::geteuid();
}

void create_folders(const std::filesystem::path& folder, std::error_code& error) noexcept {
  error.clear();
  if (folder.empty() || std::filesystem::is_directory(folder, error)) return;
  // Parents are made first, from the root down, so each mkdir finds its parent already there; the
  // recursion ends at an empty path or at a folder that exists.
  create_folders(folder.parent_path(), error);
  if (error) return;
  if (::mkdir(folder.c_str(), kFolderMode) != 0) {
    // Another process or thread may create the folder between the check and mkdir; that still
    // counts as success.
    if (errno == EEXIST && std::filesystem::is_directory(folder, error)) return;  // made meanwhile elsewhere
    error = std::error_code(errno, std::generic_category());
    return;
  }
  // mkdir's mode passes through the umask, which may take bits away but
  // never adds any; chmod sets exactly this.
  ::chmod(folder.c_str(), kFolderMode);
}

void create_folders(const std::filesystem::path& folder) {
  std::error_code error;
  create_folders(folder, error);
  if (error) throw std::filesystem::filesystem_error("cannot create the folder", folder, error);
}

bool write_file_atomically(const std::filesystem::path& path, std::string_view text) {
  // The process id in the name keeps two processes that write the same path from sharing one
  // temporary file.
  const std::string temporary = path.string() + ".tmp." + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
  if (fd < 0) return false;
  // O_CREAT applies the mode only to a new file and passes it through the umask, so fchmod also
  // resets a leftover temporary file.
  bool ok = ::fchmod(fd, kFileMode) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  // fsync runs before the rename, so the name never points at data that is not yet on disk.
  ok = ok && ::fsync(fd) == 0;
  // close always runs so the descriptor is released, and its failure also counts as failure.
  ok = ::close(fd) == 0 && ok;
  // rename in the same folder replaces the target in one step; on any failure the temporary file
  // is removed.
  if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace kelc
