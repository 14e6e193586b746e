// The control socket of a linked controller (root/run/emu/<NAME>.ctl): one
// JSON request per message, answered by the firmware model. Whatever the
// controller sends in response (a touch report) is routed at once. A
// "status" answer also tells what the manager made of the touches.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "controller_session.h"
#include "event_loop.h"
#include "unique_fd.h"

namespace fwemu {
class Controller;
}

namespace nvtmgr {

class ControlSocket {
 public:
  // Throws std::system_error when the socket cannot be made.
  ControlSocket(EventLoop& loop, ControllerSession& session, fwemu::Controller& model,
                std::filesystem::path socket_path);
  ControlSocket(const ControlSocket&) = delete;
  ControlSocket& operator=(const ControlSocket&) = delete;
  ~ControlSocket();

  std::string answer(std::string_view request);

 private:
  struct Client {
    UniqueFd fd;
    EventLoop::Watch watch;
  };
  void accept_clients();
  void serve(int fd, uint32_t events);

  EventLoop& loop_;
  ControllerSession& session_;
  fwemu::Controller& model_;
  std::filesystem::path socket_path_;
  UniqueFd listener_;
  EventLoop::Watch listener_watch_;
  std::map<int, Client> clients_;
  std::vector<uint8_t> buffer_;
};

}  // namespace nvtmgr
