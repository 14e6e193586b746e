/*
 * Builds an emulated controller's control socket path, root/run/emu/NAME.ctl, and makes one
 * request–answer exchange over it. The socket is an AF_UNIX SOCK_SEQPACKET socket, so each send
 * and each recv carries exactly one whole message. Every failure is thrown as std::runtime_error,
 * prefixed with the socket path.
 */
#include "kelc/control_socket.h"

#include "unique_fd.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace kelc {

namespace fs = std::filesystem;

fs::path control_socket_path(const fs::path& root, std::string_view controller) {
  return root / "run" / "emu" / (std::string(controller) + ".ctl");
}

std::string control_round_trip(const fs::path& socket, std::string_view request,
                               std::chrono::milliseconds timeout) {
  auto fail = [&](const std::string& what) {
    return std::runtime_error(socket.string() + ": " + what);
  };
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket.string();
  // sun_path needs room for a terminating NUL; the address is zero-initialised, so the copy
  // without a NUL is still terminated.
  if (path.size() >= sizeof address.sun_path) throw fail("path too long for a Unix socket");
  path.copy(address.sun_path, path.size());

  machine::UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd) throw fail(std::string("socket: ") + std::strerror(errno));
  // The timeout is split for timeval, e.g. 2500 ms becomes 2 s and 500000 µs; a recv that waits
  // longer fails with EAGAIN, which is reported as no answer.
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw fail(std::string("cannot connect: ") + std::strerror(errno));
  // MSG_NOSIGNAL turns a peer that has gone away into an error return instead of a SIGPIPE.
  if (::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
    throw fail(std::string("cannot send: ") + std::strerror(errno));

  std::vector<char> buffer(64 * 1024);
  for (;;) {
    // With MSG_TRUNC, recv returns the full message length even when the message is larger than
    // the buffer, which lets the size check below tell an oversized answer apart.
    const ssize_t got = ::recv(fd.get(), buffer.data(), buffer.size(), MSG_TRUNC);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      throw fail("no answer within " + std::to_string(timeout.count()) + " ms");
    if (got < 0) throw fail(std::string("cannot receive: ") + std::strerror(errno));
    if (got == 0) throw fail("closed without an answer");
    if (static_cast<size_t>(got) > buffer.size()) throw fail("answer larger than 64 KiB");
    return std::string(buffer.data(), static_cast<size_t>(got));
  }
}

}  // namespace kelc
