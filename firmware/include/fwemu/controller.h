// The emulated touch controller: its command language, its 64-word EEPROM
// and working parameters, touch reporting and fault modes. One object per
// controller; it does no I/O of its own except its state files, so the same
// model runs inside a manager (linked) or behind a pty (serial).
#pragma once

#include "fwemu/description.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace fwemu {

enum class FaultMode {
  None,
  Silent,     // no reply at all
  Short,      // reply cut to its first half (at least one byte dropped)
  Garbled,    // reply bytes between the frame bytes changed
  Lowercase,  // hexadecimal digits in lower case
  Leading,    // two extra bytes before the reply
  Late,       // reply held back for fault_ms
  Nak,        // refusal 01 '1' 0D in place of the reply
  Unplug,     // nothing received or sent; the manager sees the device gone
};

struct Fault {
  FaultMode mode = FaultMode::None;
  int remaining = -1;     // frames still affected; -1: until cleared
  uint32_t delay_ms = 0;  // Late only
};

// Bytes the controller sends, and when (milliseconds on the machine clock).
struct Output {
  uint64_t due_ms = 0;
  std::vector<uint8_t> bytes;
};

class Controller {
 public:
  // state_dir holds eeprom.bin and frames.log (created when missing).
  Controller(ControllerDescription description, std::filesystem::path state_dir);

  const ControllerDescription& description() const { return description_; }

  // Bytes from the host, in any pieces; each complete frame (0x01 ... 0x0D)
  // is answered by queueing its reply. now_ms stamps due times.
  void receive(std::span<const uint8_t> bytes, uint64_t now_ms);

  // Removes and returns every byte that is due at now_ms, in order.
  std::vector<uint8_t> take_due(uint64_t now_ms);
  // The due time of the earliest queued output, if any (for timers).
  std::optional<uint64_t> next_due() const;

  // A touch at raw controller coordinates (0..16383); reported only while
  // touch reporting is on (after MS/MP, not after MI) and not unplugged.
  void touch(uint16_t x, uint16_t y, bool down, uint64_t now_ms);

  void set_fault(Fault fault);
  Fault fault() const { return fault_; }
  bool unplugged() const { return fault_.mode == FaultMode::Unplug; }
  bool reporting() const { return reporting_; }
  bool pen_down() const { return pen_down_; }

  uint16_t eeprom_word(int index) const;  // 0..63
  uint16_t parameter(uint8_t address, bool* known = nullptr) const;

 private:
  // (implementation detail; see controller.cpp)
  void answer(std::string_view command, uint64_t now_ms);
  void queue(std::vector<uint8_t> reply, uint64_t now_ms, bool is_reply);
  void log(std::string_view direction, std::span<const uint8_t> bytes);
  void save_eeprom();

  ControllerDescription description_;
  std::filesystem::path state_dir_;
  std::array<uint16_t, 64> eeprom_{};
  std::array<uint16_t, 64> factory_{};
  std::array<uint16_t, 0x22> working_{};  // addresses 0x00..0x21
  std::vector<uint8_t> partial_;          // bytes of a frame not yet complete
  std::deque<Output> outbox_;
  Fault fault_;
  bool reporting_ = true;
  bool pen_down_ = false;
  std::vector<uint16_t> capture_;  // CA/GC calibration capture values
  uint16_t capture_x_count_ = 0;
  uint16_t capture_y_count_ = 0;
};

// Builds the 5-byte touch report.
std::array<uint8_t, 5> touch_report(uint16_t x, uint16_t y, bool down);

// The text form of a fault mode ("silent", "late", ...) and back.
std::string_view fault_name(FaultMode mode);
std::optional<FaultMode> fault_from_name(std::string_view name);

// Answers one control-socket request (docs/machine.md) for a controller.
// Returns the JSON answer text. Used by the manager (linked controllers)
// and by the serial emulator program alike.
std::string handle_control_request(Controller& controller, std::string_view request_json,
                                   uint64_t now_ms);

}  // namespace fwemu
