// The emulated touch controller: its command language, its 64-word EEPROM
// and working parameters, touch reporting and fault modes. One object per
// controller; it does no I/O of its own except its state files, so the same
// model runs inside a manager (linked) or behind a pty (serial). Not
// thread-safe: its owner serialises the calls.
#pragma once

#include "fwemu/calibration_capture.h"
#include "fwemu/description.h"
#include "fwemu/factory_eeprom.h"
#include "fwemu/fault.h"
#include "fwemu/frame_log.h"
#include "fwemu/panel.h"

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fwemu {

// Bytes the controller sends, and when (microseconds on the machine clock):
// the first byte goes on the line at start_us, the last has arrived at due_us.
struct Output {
  uint64_t start_us = 0;
  uint64_t due_us = 0;
  std::vector<uint8_t> bytes;
};

// Time on a line of this speed for so many bytes (start, 8 data, stop bits).
uint64_t line_time_us(std::size_t bytes, uint32_t baud);

class Controller {
 public:
  // state_dir holds eeprom.bin and frames.log (created when missing). A
  // missing eeprom.bin starts from the description's words, or the factory
  // image, and is written at once; a damaged one is refused (EepromFileError,
  // the file kept). Temporaries of killed writers are removed. Throws
  // std::system_error when the state files cannot be created.
  Controller(ControllerDescription description, std::filesystem::path state_dir);

  const ControllerDescription& description() const { return description_; }

  // Bytes from the host, in any pieces, handed over at now_ms; each complete
  // frame (0x01 ... 0x0D) is answered by queueing its reply. No reply is due
  // before the frame has crossed the line, the firmware has taken its answer
  // time and the reply has crossed back (description baud and answer_ms).
  // Bytes before a 0x01 are noise; a 0x01 starts a frame afresh.
  void receive(std::span<const uint8_t> bytes, uint64_t now_ms);

  // Removes and returns every byte that has fully arrived at the host by
  // now_ms, in order; each reply or report handed out goes to the frame log.
  std::vector<uint8_t> take_due(uint64_t now_ms);
  // The due time (ms, rounded up) of the earliest queued output, if any.
  std::optional<uint64_t> next_due() const;
  // For a real line that paces the bytes itself: removes and returns the
  // outputs whose first byte may go out by now_us, to the frame log as above.
  std::vector<Output> take_started(uint64_t now_us);
  std::optional<uint64_t> next_start_us() const;

  // A touch at raw controller coordinates (0..16383); reported only while
  // touch reporting is on (after MS/MP, not after MI) and not unplugged.
  // pen_down() follows the finger either way.
  void touch(uint16_t x, uint16_t y, bool down, uint64_t now_ms);

  // The fault covers the next fault.remaining answered frames ("Z" is never
  // answered; while unplugged every frame counts). A frame refused by Nak is
  // not carried out; under the other modes the controller acts and only its
  // reply suffers. Unplugging loses whatever was still queued.
  void set_fault(Fault fault);
  Fault fault() const { return fault_; }
  bool unplugged() const { return fault_.mode == FaultMode::Unplug; }
  bool reporting() const { return reporting_; }
  bool pen_down() const { return pen_down_; }
  // The last of MS / MP chose point mode (MP).
  bool point_mode() const { return point_mode_; }
  // A capture was taken ("CA") since the controller started.
  bool capture_taken() const { return capture_.has_value(); }

  uint16_t eeprom_word(int index) const;  // 0..63; 0 outside
  const EepromImage& eeprom() const { return eeprom_; }
  // Working parameters 0x01, 0x02, 0x03, 0x05, 0x10..0x21 and EEPROM words
  // 0x81..0xBF; any other address is unknown (0, *known = false).
  uint16_t parameter(uint8_t address, bool* known = nullptr) const;

  // Longest frame kept while waiting for its 0x0D; a longer one is dropped.
  static constexpr std::size_t kMaxFrame = 64;
  // The self-timed write cycle of one EEPROM word (the longest a serial
  // EEPROM of this kind takes): an "SP" to a word is acknowledged, and the
  // controller answers anything, only once it has passed.
  static constexpr uint64_t kWordProgrammingMs = 10;

 private:
  struct Reply {
    std::vector<uint8_t> bytes;  // empty: the command is not answered
    bool carries_hex = false;    // hexadecimal digits follow the frame start
    uint64_t programming_ms = 0; // EEPROM write cycle before the answer
  };

  void handle_frame(std::span<const uint8_t> frame, uint64_t now_ms);
  Reply answer(std::string_view command);
  Reply get_parameter(std::string_view address);
  Reply set_parameter(std::string_view operands);
  Reply store_working_set();
  Reply restore_factory();
  void load_working_set();
  bool set_eeprom(const EepromImage& image);
  void send(std::vector<uint8_t> bytes, uint64_t start_us);
  void queue(Output output);
  void count_faulted_frame();

  ControllerDescription description_;
  std::filesystem::path state_dir_;
  FrameLog log_;
  EepromImage eeprom_{};
  EepromImage factory_{};
  std::array<uint16_t, 0x22> working_{};  // addresses 0x00..0x21
  std::vector<uint8_t> partial_;          // bytes of a frame not yet complete
  bool in_frame_ = false;                 // a 0x01 started partial_
  std::deque<Output> outbox_;             // ordered by due time
  uint64_t programming_until_ms_ = 0;     // busy writing an EEPROM word
  uint64_t rx_free_us_ = 0;               // the host's line carries a frame until then
  uint64_t tx_free_us_ = 0;               // the reply line is busy until then
  Fault fault_;
  bool reporting_ = true;
  bool point_mode_ = false;
  bool pen_down_ = false;
  std::optional<CalibrationCapture> capture_;
};

// Builds the 5-byte touch report.
std::array<uint8_t, 5> touch_report(uint16_t x, uint16_t y, bool down);

// The machine's displays by number (DISPLAY<n>, 1-based); nullopt for a
// display the machine does not have.
using DisplayLookup = std::function<std::optional<ScreenArea>(int display)>;
// The layout the host keeps for the machine, read afresh at every call, so a
// display changed with the kelc tool counts at the next screen touch.
DisplayLookup machine_displays();

// Answers one control-socket request (docs/machine.md) for a controller.
// Returns the JSON answer text. Used by the manager (linked controllers)
// and by the serial emulator program alike. Screen touches find their
// display through `displays`; the first form uses the machine's layout.
std::string handle_control_request(Controller& controller, std::string_view request_json,
                                   uint64_t now_ms);
std::string handle_control_request(Controller& controller, std::string_view request_json,
                                   uint64_t now_ms, const DisplayLookup& displays);

}  // namespace fwemu
