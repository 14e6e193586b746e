// SOCK_SEQPACKET Unix sockets: the device socket and the controllers'
// control sockets both take one message per request and answer with one.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "unique_fd.h"

namespace nvtmgr {

// Binds and listens at path (a stale socket file is replaced) and gives the
// file the mode. Throws std::system_error, also when another process is
// still listening there.
UniqueFd listen_seqpacket(const std::filesystem::path& path, mode_t mode);

// The next waiting connection (non-blocking), or an empty descriptor.
UniqueFd accept_connection(int listen_fd);

// Only the daemon's own user and root may talk to it.
bool peer_is_trusted(int connection_fd);

struct Received {
  enum class Kind { Message, Nothing, Closed };
  Kind kind = Kind::Nothing;
  size_t size = 0;         // the message's real size, even when it did not fit
  bool truncated = false;  // the message was larger than the buffer
};
Received receive_message(int fd, std::span<uint8_t> buffer);

// Sends one message made of two parts without blocking; false when the
// peer is gone or does not read its answers.
bool send_message(int fd, std::span<const uint8_t> head, std::span<const uint8_t> body = {});

}  // namespace nvtmgr
