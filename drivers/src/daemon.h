// One running manager: builds the controllers of its role from the machine
// description, serves the device socket and the linked controllers'
// control sockets, publishes the controllers, and shuts down cleanly on
// SIGTERM or SIGINT.
#pragma once

#include <memory>
#include <vector>

#include "control_socket.h"
#include "device_publishing.h"
#include "event_loop.h"
#include "fwemu/description.h"
#include "manager.h"
#include "options.h"
#include "pointer_driver.h"
#include "request_server.h"

namespace nvtmgr {

class Daemon {
 public:
  // Throws std::exception with a message for the operator when the
  // description or the machine does not allow the manager to start.
  Daemon(const Options& options, const fwemu::MachineDescription& description);
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;
  ~Daemon();

  // Writes "ready" to the notify descriptor (if any) and serves until a
  // termination signal comes.
  void run(int notify_fd);

 private:
  void build_controllers(const fwemu::MachineDescription& description);
  void watch_signals();
  void shut_down();

  EventLoop loop_;
  Role role_;
  std::unique_ptr<Manager> manager_;
  std::unique_ptr<PointerOutput> pointer_output_;
  std::unique_ptr<DesktopGeometry> geometry_;
  std::vector<std::unique_ptr<PointerDriver>> pointer_drivers_;
  DevicePublisher publisher_;
  std::vector<std::unique_ptr<ControlSocket>> control_sockets_;
  std::unique_ptr<RequestServer> server_;
  UniqueFd signals_;
  EventLoop::Watch signal_watch_;
  bool shut_down_ = false;
};

// Blocks the termination signals so that they are read from a signalfd;
// call before any thread starts.
void block_termination_signals();

}  // namespace nvtmgr
