// The daemon's side of one controller's connection: frames go out through
// write(), and whatever the controller sends comes back to the input
// handler. Linked controllers run the firmware model in this process;
// serial ones sit at the other end of a COM port.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>

namespace fwemu {
class Controller;
}

namespace nvtmgr {

enum class WriteResult { Written, NotConnected, Failed };

class ControllerLink {
 public:
  using InputHandler = std::function<void(std::span<const uint8_t>)>;

  virtual ~ControllerLink() = default;

  void set_input_handler(InputHandler handler) { on_input_ = std::move(handler); }

  virtual WriteResult write(std::span<const uint8_t> frame) = 0;
  // Hands over what the controller has sent by now. Serial input arrives by
  // the event loop instead, so this does nothing there.
  virtual void pump() {}

  // The COM port of an RS232 controller: held by the manager, or released
  // for other programs. A USB controller is always held.
  virtual int com_port() const = 0;
  virtual bool port_open() const = 0;
  virtual void release_port() = 0;
  virtual bool reopen_port() = 0;
  // Moves the controller to another COM port; on failure it stays where it was.
  virtual bool change_port(int com, uint32_t baud) = 0;

  // The right-click hold time set in the controller, when the link can tell
  // without a command exchange; 0 otherwise.
  virtual uint32_t right_click_hold_ms() const { return 0; }

  // The firmware model of a linked controller; null for a serial one.
  virtual fwemu::Controller* model() { return nullptr; }

 protected:
  void deliver(std::span<const uint8_t> bytes) {
    if (on_input_ && !bytes.empty()) on_input_(bytes);
  }

 private:
  InputHandler on_input_;
};

}  // namespace nvtmgr
