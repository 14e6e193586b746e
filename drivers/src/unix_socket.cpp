#include "unix_socket.h"

#include <kelc/socket_access.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace nvtmgr {

UniqueFd listen_seqpacket(const std::filesystem::path& path, mode_t mode) {
  const std::string text = path.string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (text.size() >= sizeof(address.sun_path))
    throw std::system_error(ENAMETOOLONG, std::generic_category(), "socket path " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);

  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) throw std::system_error(errno, std::generic_category(), "socket");
  std::error_code ignored;
  kelc::create_folders(path.parent_path(), ignored);
  {
    // Only a socket nobody answers on is stale; a live one belongs to a
    // manager that is still running.
    UniqueFd probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (probe && ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
      throw std::system_error(EADDRINUSE, std::generic_category(), "another process serves " + text);
  }
  ::unlink(text.c_str());
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    throw std::system_error(errno, std::generic_category(), "bind " + text);
  if (::chmod(text.c_str(), mode) != 0)
    throw std::system_error(errno, std::generic_category(), "chmod " + text);
  if (::listen(fd.get(), 64) != 0)
    throw std::system_error(errno, std::generic_category(), "listen " + text);
  return fd;
}

UniqueFd accept_connection(int listen_fd) {
  for (;;) {
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) return UniqueFd(fd);
    // A connection that died while waiting is skipped; anything else ends
    // this round and the listener wakes the loop again if more are waiting.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    return UniqueFd();
  }
}

bool peer_is_trusted(int connection_fd) { return kelc::peer_is_trusted(connection_fd); }

Received receive_message(int fd, std::span<uint8_t> buffer) {
  iovec part{buffer.data(), buffer.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  for (;;) {
    // MSG_TRUNC makes the result the message's full length, so an oversized
    // request is recognised and its remainder discarded with it.
    const ssize_t n = ::recvmsg(fd, &message, MSG_TRUNC | MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n > 0) {
      Received r;
      r.kind = Received::Kind::Message;
      r.size = static_cast<size_t>(n);
      r.truncated = (message.msg_flags & MSG_TRUNC) != 0 || r.size > buffer.size();
      return r;
    }
    // An empty message reads like the peer's end; both end the connection.
    if (n == 0) return {Received::Kind::Closed, 0, false};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
    return {Received::Kind::Closed, 0, false};
  }
}

bool send_message(int fd, std::span<const uint8_t> head, std::span<const uint8_t> body) {
  iovec parts[2] = {{const_cast<uint8_t*>(head.data()), head.size()},
                    {const_cast<uint8_t*>(body.data()), body.size()}};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = body.empty() ? 1 : 2;
  for (;;) {
    const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return static_cast<size_t>(n) == head.size() + body.size();
    if (errno == EINTR) continue;
    return false;
  }
}

}  // namespace nvtmgr
