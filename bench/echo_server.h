// The floor under every driver request: a server process that sends each
// SOCK_SEQPACKET message straight back. Like the manager daemon it waits in
// one epoll loop for all its clients.
#pragma once

#include <sys/types.h>

#include <vector>

namespace kelc::bench {

class EchoServer {
 public:
  explicit EchoServer(int clients);
  ~EchoServer();  // closes the clients' ends; the server then ends
  EchoServer(const EchoServer&) = delete;
  EchoServer& operator=(const EchoServer&) = delete;

  pid_t pid() const { return pid_; }
  int client(int index) const { return clients_[static_cast<size_t>(index)]; }
  // One 17-byte message (a one-byte request with its wire header) and its echo.
  static bool round_trip(int fd);

 private:
  pid_t pid_ = -1;
  std::vector<int> clients_;
};

}  // namespace kelc::bench
