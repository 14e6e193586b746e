// The control device of the manager (root/run/dev/NvtUsbMgr or NvtRs232D):
// accepts clients, reads one framed DeviceIoControl per message, checks the
// frame and answers with one message. A malformed request fails alone; a
// client that breaks the framing or vanishes is dropped, the rest are
// served on. At the descriptor limit new callers are turned away at once
// (their connection closed) while the clients it has are served on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <vector>

#include "answer.h"
#include "event_loop.h"
#include "manager.h"
#include "request_table.h"
#include "unique_fd.h"

namespace nvtmgr {

class RequestServer {
 public:
  // Throws std::system_error when the socket cannot be made.
  RequestServer(EventLoop& loop, Manager& manager, std::filesystem::path socket_path);
  RequestServer(const RequestServer&) = delete;
  RequestServer& operator=(const RequestServer&) = delete;
  ~RequestServer();

  const std::filesystem::path& socket_path() const { return socket_path_; }

  // Decodes one message and answers it (exposed for the framing rules).
  Answer answer_message(std::span<const uint8_t> message, bool truncated);

 private:
  struct Client {
    UniqueFd fd;
    EventLoop::Watch watch;
    uint64_t id = 0;  // never reused, unlike the descriptor number
  };
  void accept_clients();
  void serve(int fd, uint32_t events);
  void drop(int fd);
  void turn_away_waiting_caller();
  static UniqueFd open_spare();

  EventLoop& loop_;
  Manager& manager_;
  RequestTable table_;
  std::filesystem::path socket_path_;
  UniqueFd listener_;
  EventLoop::Watch listener_watch_;
  std::map<int, Client> clients_;
  uint64_t next_client_id_ = 1;
  std::vector<uint8_t> buffer_;
  UniqueFd spare_;  // held back for turning a caller away at the descriptor limit
  bool listener_paused_ = false;
};

}  // namespace nvtmgr
