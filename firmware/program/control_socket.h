// The listening end of a controller's control socket (SOCK_SEQPACKET, one
// JSON request per message, mode kSocketMode, peers of other users turned
// away). The socket file goes away with the object.
#pragma once

#include "unique_fd.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace fwemu {

class ControlSocket {
 public:
  // Replaces a socket file left behind. Throws std::system_error.
  explicit ControlSocket(std::filesystem::path path);
  ControlSocket(const ControlSocket&) = delete;
  ControlSocket& operator=(const ControlSocket&) = delete;
  ~ControlSocket();

  int listen_fd() const { return listen_.get(); }
  // A client waiting to connect, as a non-blocking descriptor; empty if none.
  // Clients of another user are closed and skipped.
  UniqueFd accept_client();

  // Largest request read; a longer one is answered with an error.
  static constexpr std::size_t kMaxRequest = 64 * 1024;

  // Reads one request from a client and sends handle(request)'s answer.
  // False when the client is gone.
  static bool serve(int client_fd, const std::function<std::string(std::string_view)>& handle);

 private:
  std::filesystem::path path_;
  UniqueFd listen_;
};

}  // namespace fwemu
