/*
 * Opens a Unix seqpacket control socket at a file path and answers one request packet per serve()
 * call. accept_client() hands out only peers that pass the access check. The socket file is
 * removed when the object ends.
 */
#include "control_socket.h"

#include <kelc/socket_access.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace fwemu {

ControlSocket::ControlSocket(std::filesystem::path path) : path_(std::move(path)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string native = path_.string();
  // sun_path must also hold the terminating NUL, so a path exactly its size is refused.
  if (native.size() >= sizeof address.sun_path)
    throw std::system_error(std::make_error_code(std::errc::filename_too_long), "control socket path " + native);
  std::memcpy(address.sun_path, native.c_str(), native.size() + 1);

  kelc::create_folders(path_.parent_path());
  std::error_code ignored;
  // Only a leftover socket is removed; any other file at the path makes bind fail.
  if (std::filesystem::is_socket(path_, ignored)) std::filesystem::remove(path_, ignored);

  listen_.reset(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!listen_) throw std::system_error(errno, std::generic_category(), "socket");
  if (::bind(listen_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw std::system_error(errno, std::generic_category(), "bind " + native);
  // Access is narrowed before listen(), so no client can connect while the socket still has its
  // default mode.
  if (!kelc::restrict_socket(path_)) throw std::system_error(errno, std::generic_category(), "chmod " + native);
  if (::listen(listen_.get(), 16) != 0) throw std::system_error(errno, std::generic_category(), "listen");
}

ControlSocket::~ControlSocket() {
  if (!listen_) return;
  listen_.reset();
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

UniqueFd ControlSocket::accept_client() {
  for (;;) {
    const int fd = ::accept4(listen_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0 && errno == EINTR) continue;
    UniqueFd client(fd);
    // Touches and faults are for the machine's own user only.
    if (!client || kelc::peer_is_trusted(client.get())) return client;
  }
}

bool ControlSocket::serve(int client_fd, const std::function<std::string(std::string_view)>& handle) {
  std::vector<char> buffer(kMaxRequest);
  ssize_t n;
  do {
    // With MSG_TRUNC, recv reports the packet's full length, so a request larger than the buffer
    // shows as n above the buffer's size.
    n = ::recv(client_fd, buffer.data(), buffer.size(), MSG_TRUNC);
  } while (n < 0 && errno == EINTR);
  // True keeps the client: EAGAIN only means no request is waiting yet.
  if (n < 0) return errno == EAGAIN;
  if (n == 0) return false;  // orderly close
  const std::string answer = static_cast<std::size_t>(n) > buffer.size()
                                 ? std::string(R"({"ok":false,"error":"request too long"})")
                                 : handle(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  ssize_t sent;
  do {
    sent = ::send(client_fd, answer.data(), answer.size(), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  // A partial or failed send drops the client.
  return sent == static_cast<ssize_t>(answer.size());
}

}  // namespace fwemu
