/*
 * Creates and connects to SOCK_SEQPACKET Unix sockets at filesystem paths, including paths too
 * long for sockaddr_un. For such a path, with_address opens the parent folder with O_PATH and
 * addresses the socket as /proc/self/fd/N/name. It keeps that descriptor open until bind or
 * connect has used it. Both public functions make a non-blocking, close-on-exec socket. On failure
 * they close it and return -1 with the errno of the step that failed.
 */
#include "unix_socket.h"

#include <kelc/socket_access.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kelc::detail {

namespace {

// Runs use(address) with an address for path, keeping the folder open as
// long as needed.
template <typename Use>
int with_address(const std::filesystem::path& path, Use&& use) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string target = path.native();
  int folder = -1;
  // sun_path must also hold the terminating NUL, so a path exactly as long as sun_path is already
  // too long.
  if (target.size() >= sizeof address.sun_path) {
    folder = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return -1;
    target = "/proc/self/fd/" + std::to_string(folder) + "/" + path.filename().native();
  }
  int result = -1;
  // The /proc form can still be too long when the file name itself is long; then the call fails
  // with ENAMETOOLONG.
  if (target.size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, target.c_str(), target.size() + 1);
    result = use(address);
  } else {
    errno = ENAMETOOLONG;
  }
  // close may change errno, so the errno of the failing step is restored for the caller.
  const int saved = errno;
  if (folder >= 0) ::close(folder);
  errno = saved;
  return result;
}

}  // namespace

int listen_seqpacket(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  ::unlink(path.c_str());
  const int result = with_address(path, [fd](const sockaddr_un& address) {
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return -1;
    // Its mode, not the umask's; the servers check each peer besides.
    if (::chmod(address.sun_path, kSocketMode) != 0) return -1;
    return ::listen(fd, SOMAXCONN);
  });
  if (result != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

int connect_seqpacket_nonblocking(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const int result = with_address(path, [fd](const sockaddr_un& address) {
    int connected;
    do {
      connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (connected != 0 && errno == EINTR);
    return connected;
  });
  if (result != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

}  // namespace kelc::detail
