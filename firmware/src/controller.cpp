/*
 * Emulates the serial touch controller's firmware. receive collects framed commands byte by byte,
 * and handle_frame works out when each frame has crossed the line, applies any fault and lets
 * answer carry out the command. The reply then goes into outbox_ with its start and due times.
 * Working parameters in working_ mirror EEPROM words, and the EEPROM image is kept in eeprom.bin
 * in the state directory and changed only through set_eeprom. Touch reports share the outbox;
 * take_started and next_start_us drain it by start time, and take_due and next_due by due time in
 * milliseconds.
 */
#include "fwemu/controller.h"

#include "fwemu/eeprom_file.h"
#include "kelc/socket_access.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace fwemu {
namespace {

constexpr uint8_t kFrameStart = 0x01;
constexpr uint8_t kFrameEnd = 0x0D;
constexpr uint8_t kFirstEepromAddress = 0x81;  // 0x80 would be word 0, which is not addressable
constexpr uint8_t kLastEepromAddress = 0xBF;

// Working parameters that mirror an EEPROM word: loaded from it at start and
// by "R", stored into it by "PL".
struct Mirror {
  uint8_t address;
  int word;
};
constexpr auto kMirrors = [] {
  // Four fixed mirrors plus 18 calibration ones: addresses 0x10..0x21 mirror words 1..18, so 0x15
  // is word 6, filling all 22 entries.
  std::array<Mirror, 22> mirrors{{{0x01, 25}, {0x02, 26}, {0x03, 27}, {0x05, 29}}};
  for (int slot_word = 0; slot_word < 18; ++slot_word)
    mirrors[4 + slot_word] = {static_cast<uint8_t>(0x10 + slot_word), 1 + slot_word};
  return mirrors;
}();

bool is_working_address(unsigned address) {
  return std::any_of(kMirrors.begin(), kMirrors.end(), [&](const Mirror& m) { return m.address == address; });
}
bool is_eeprom_address(unsigned address) {
  // 0x81..0xBF reach words 1..63 through address - 0x80.
  return address >= kFirstEepromAddress && address <= kLastEepromAddress;
}

// Upper-case hexadecimal only: the digits every host of this controller sends.
std::optional<unsigned> parse_hex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : digits) {
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    value = value * 16 + d;
  }
  return value;
}

// With with_end false the frame end is left out, as in the Uu reply.
std::vector<uint8_t> framed(std::string_view text, bool with_end = true) {
  std::vector<uint8_t> out;
  out.reserve(text.size() + 2);
  out.push_back(kFrameStart);
  out.insert(out.end(), text.begin(), text.end());
  if (with_end) out.push_back(kFrameEnd);
  return out;
}

std::vector<uint8_t> acknowledge() { return framed("0"); }
std::vector<uint8_t> refusal() { return framed("1"); }

std::vector<uint8_t> parameter_reply(uint16_t word) {
  char digits[5];
  // 0x1A2B becomes "1A2B"; the fifth byte holds snprintf's terminating NUL.
  std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(word));
  return framed(std::string_view(digits, 4));
}

FrameLog open_frame_log(const std::filesystem::path& state_dir, const std::string& controller) {
  kelc::create_folders(state_dir);
  return FrameLog(state_dir / "frames.log", controller);
}

}  // namespace

// Counts 10 bits per byte, rounded up: one byte at 9600 baud is 10,000,000 / 9600 = 1041.67, so
// 1042 µs. A zero baud gives zero time.
uint64_t line_time_us(std::size_t bytes, uint32_t baud) {
  constexpr uint64_t kBitsPerByte = 10;
  if (baud == 0) return 0;
  return (static_cast<uint64_t>(bytes) * kBitsPerByte * 1'000'000u + baud - 1) / baud;
}

std::array<uint8_t, 5> touch_report(uint16_t x, uint16_t y, bool down) {
  // Each coordinate is split into two 7-bit fields, low part first: x = 300 gives 44 and 2. The
  // first byte has its top bit set and bit 0 for the pen.
  return {static_cast<uint8_t>(0x80 | (down ? 1 : 0)), static_cast<uint8_t>(x & 0x7F),
          static_cast<uint8_t>((x >> 7) & 0x7F), static_cast<uint8_t>(y & 0x7F),
          static_cast<uint8_t>((y >> 7) & 0x7F)};
}

Controller::Controller(ControllerDescription description, std::filesystem::path state_dir)
    : description_(std::move(description)),
      state_dir_(std::move(state_dir)),
      log_(open_frame_log(state_dir_, description_.name)),
      factory_(factory_eeprom()) {
  // Leftover temporaries are removed before the stored image is read.
  const auto path = state_dir_ / "eeprom.bin";
  remove_stale_eeprom_temporaries(path);
  if (auto stored = read_eeprom_file(path)) {
    eeprom_ = *stored;
  } else {
    eeprom_ = factory_;
    // The description's words are copied from word 1 on, so word 0 keeps its factory value; the
    // new image is written at once.
    if (description_.eeprom) std::copy(description_.eeprom->begin(), description_.eeprom->end(), eeprom_.begin() + 1);
    if (!write_eeprom_file(path, eeprom_))
      throw std::system_error(std::make_error_code(std::errc::io_error), "cannot write " + path.string());
  }
  // Runs after eeprom_ is final, so the working parameters start as the stored words.
  load_working_set();
}

void Controller::receive(std::span<const uint8_t> bytes, uint64_t now_ms) {
  for (const uint8_t b : bytes) {
    if (b == kFrameStart) {
      // A frame start always begins a new frame: an unfinished one is lost,
      // as on a line where the host gave up and started again.
      partial_.assign(1, b);
      in_frame_ = true;
      continue;
    }
    if (!in_frame_) continue;  // noise between frames
    partial_.push_back(b);
    if (b == kFrameEnd) {
      in_frame_ = false;
      // The frame is moved out and partial_ cleared explicitly, because a moved-from vector's
      // contents are not guaranteed.
      const std::vector<uint8_t> frame = std::move(partial_);
      partial_.clear();
      handle_frame(frame, now_ms);
    } else if (partial_.size() > kMaxFrame) {
      in_frame_ = false;
      partial_.clear();
    }
  }
}

void Controller::handle_frame(std::span<const uint8_t> frame, uint64_t now_ms) {
  // The frame reaches the firmware only once its last byte has crossed the
  // line; frames written back to back queue on it.
  const uint64_t arrived_us = std::max(now_ms * 1000u, rx_free_us_) + line_time_us(frame.size(), description_.baud);
  rx_free_us_ = arrived_us;
  if (unplugged()) {
    // An unplugged controller uses up the fault count without logging or answering.
    count_faulted_frame();
    return;
  }
  log_.received(frame);
  const std::string text(frame.begin() + 1, frame.end() - 1);
  if (text == "Z") return;  // wake-up: never answered, so no fault applies either
  // Copied before counting, since counting may clear fault_ when its last frame is used.
  const Fault fault = fault_;
  count_faulted_frame();
  // A refused frame is not carried out; every other fault hits the reply
  // only, after the controller has acted on the command.
  Reply reply = fault.mode == FaultMode::Nak ? Reply{refusal(), false} : answer(text);
  // A controller busy programming its EEPROM answers nothing until done.
  const uint64_t answered_us = std::max(arrived_us, programming_until_ms_ * 1000u) +
                               (uint64_t{description_.answer_ms} + reply.programming_ms) * 1000u;
  // Stored in milliseconds, truncated, so later replies wait for the programming to end.
  if (reply.programming_ms > 0) programming_until_ms_ = answered_us / 1000u;
  auto bytes = distort_reply(fault.mode, std::move(reply.bytes), reply.carries_hex);
  // An empty result from distort_reply means nothing is sent for this frame.
  if (bytes.empty()) return;
  if (fault.mode == FaultMode::Late) {
    // Held back past its turn: it does not keep later replies off the line.
    const uint64_t start = answered_us + uint64_t{fault.delay_ms} * 1000u;
    queue(Output{start, start + line_time_us(bytes.size(), description_.baud), std::move(bytes)});
    return;
  }
  send(std::move(bytes), answered_us);
}

Controller::Reply Controller::answer(std::string_view command) {
  if (command == "UT") return {framed(description_.model)};
  if (command == "OI") return {framed(description_.firmware)};
  if (command == "ii") {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", std::clamp(description_.capability, 0, 9999));
    return {framed(digits)};
  }
  if (command == "Uu") return {framed(description_.uu, false)};
  if (command == "MI") {
    reporting_ = false;
    return {acknowledge()};
  }
  if (command == "MS" || command == "MP") {
    reporting_ = true;
    point_mode_ = command == "MP";
    return {acknowledge()};
  }
  if (command.starts_with("GP")) return get_parameter(command.substr(2));
  if (command.starts_with("SP")) return set_parameter(command.substr(2));
  if (command == "PL") return store_working_set();
  if (command == "R") {
    load_working_set();
    return {acknowledge()};
  }
  if (command == "RD") return restore_factory();
  if (command == "CA") {
    capture_ = capture_from_eeprom(eeprom_);
    return {acknowledge()};
  }
  if (command == "QC") return {capture_ ? acknowledge() : refusal()};
  // GC without an earlier CA computes a capture from the current EEPROM without keeping it; both
  // GC and GP mark their replies as carrying hex for distort_reply.
  if (command == "GC") return {encode_capture_reply(capture_ ? *capture_ : capture_from_eeprom(eeprom_)), true};
  return {refusal()};
}

Controller::Reply Controller::get_parameter(std::string_view operand) {
  // The operand must be exactly two hex digits; otherwise parameter is not called and known stays
  // false.
  const auto address = operand.size() == 2 ? parse_hex(operand) : std::nullopt;
  bool known = false;
  const uint16_t word = address ? parameter(static_cast<uint8_t>(*address), &known) : 0;
  if (!known) return {refusal()};
  return {parameter_reply(word), true};
}

Controller::Reply Controller::set_parameter(std::string_view operands) {
  // Two address digits and then four value digits, so the value fits 16 bits: "SP851234" stores
  // 0x1234 in EEPROM word 5.
  if (operands.size() != 6) return {refusal()};
  const auto address = parse_hex(operands.substr(0, 2));
  const auto value = parse_hex(operands.substr(2));
  if (!address || !value) return {refusal()};
  const auto word = static_cast<uint16_t>(*value);
  if (is_working_address(*address)) {
    // A working address changes only working_; the EEPROM keeps its word until PL stores the set.
    working_[*address] = word;
    return {acknowledge()};
  }
  if (is_eeprom_address(*address)) {
    EepromImage image = eeprom_;
    image[*address - 0x80] = word;
    // Acknowledged only once the word is stored for good.
    if (!set_eeprom(image)) return {refusal()};
    // kWordProgrammingMs delays this reply and keeps the controller busy for later frames.
    return {acknowledge(), false, kWordProgrammingMs};
  }
  return {refusal()};
}

Controller::Reply Controller::store_working_set() {
  EepromImage image = eeprom_;
  for (const auto& m : kMirrors) image[m.word] = working_[m.address];
  return {set_eeprom(image) ? acknowledge() : refusal()};
}

Controller::Reply Controller::restore_factory() {
  if (!set_eeprom(factory_)) return {refusal()};
  load_working_set();
  return {acknowledge()};
}

void Controller::load_working_set() {
  for (const auto& m : kMirrors) working_[m.address] = eeprom_[m.word];
}

bool Controller::set_eeprom(const EepromImage& image) {
  // An unchanged image is accepted without writing the file.
  if (image == eeprom_) return true;
  // The file is written first, so a failed write leaves eeprom_ as it was and the command is
  // refused.
  if (!write_eeprom_file(state_dir_ / "eeprom.bin", image)) return false;
  eeprom_ = image;
  return true;
}

void Controller::send(std::vector<uint8_t> bytes, uint64_t start_us) {
  // One reply after another on the line back to the host.
  const uint64_t start = std::max(start_us, tx_free_us_);
  // Each reply starts only when the previous one has finished: a 5-byte reply at 9600 baud moves
  // tx_free_us_ 5209 µs past its start.
  tx_free_us_ = start + line_time_us(bytes.size(), description_.baud);
  queue(Output{start, tx_free_us_, std::move(bytes)});
}

void Controller::queue(Output output) {
  // Ordered by due time; equal times keep their order.
  const auto at = std::upper_bound(outbox_.begin(), outbox_.end(), output.due_us,
                                   [](uint64_t due, const Output& o) { return due < o.due_us; });
  outbox_.insert(at, std::move(output));
}

void Controller::count_faulted_frame() {
  // A negative remaining never counts down. With remaining 2, two frames are faulted and then the
  // fault clears.
  if (fault_.mode == FaultMode::None || fault_.remaining < 0) return;
  if (--fault_.remaining <= 0) fault_ = Fault{};
}

std::vector<uint8_t> Controller::take_due(uint64_t now_ms) {
  std::vector<uint8_t> due;
  while (!outbox_.empty() && outbox_.front().due_us <= now_ms * 1000u) {
    log_.sent(outbox_.front().bytes);
    due.insert(due.end(), outbox_.front().bytes.begin(), outbox_.front().bytes.end());
    outbox_.pop_front();
  }
  return due;
}

std::optional<uint64_t> Controller::next_due() const {
  if (outbox_.empty()) return std::nullopt;
  // Rounds up to whole milliseconds: 1,004,001 µs gives 1005 ms.
  return (outbox_.front().due_us + 999u) / 1000u;
}

std::vector<Output> Controller::take_started(uint64_t now_us) {
  std::vector<Output> started;
  // The outbox is ordered by due time, and a late reply's start need not follow that order, so the
  // whole outbox is scanned and the result sorted by start.
  for (auto it = outbox_.begin(); it != outbox_.end();) {
    if (it->start_us > now_us) {
      ++it;
      continue;
    }
    log_.sent(it->bytes);
    started.push_back(std::move(*it));
    it = outbox_.erase(it);
  }
  std::stable_sort(started.begin(), started.end(),
                   [](const Output& a, const Output& b) { return a.start_us < b.start_us; });
  return started;
}

std::optional<uint64_t> Controller::next_start_us() const {
  std::optional<uint64_t> first;
  for (const Output& o : outbox_)
    if (!first || o.start_us < *first) first = o.start_us;
  return first;
}

void Controller::touch(uint16_t x, uint16_t y, bool down, uint64_t now_ms) {
  // The pen state follows every touch, even when no report is sent.
  pen_down_ = down;
  if (!reporting_ || unplugged()) return;
  // Reports are not replies: they go out at once, whatever the line is doing.
  const auto report = touch_report(x, y, down);
  queue(Output{now_ms * 1000u, now_ms * 1000u, {report.begin(), report.end()}});
}

void Controller::set_fault(Fault fault) {
  // A remaining of 0 means no fault at all.
  if (fault.remaining == 0) fault = Fault{};
  fault_ = fault;
  if (fault_.mode == FaultMode::Unplug) {
    // Whatever was still on its way is lost with the cable.
    outbox_.clear();
    // Clearing the frame in progress also means bytes received before unplugging cannot complete a
    // frame later.
    tx_free_us_ = 0;
    partial_.clear();
    in_frame_ = false;
  }
}

uint16_t Controller::eeprom_word(int index) const {
  // Out-of-range indexes read as 0.
  if (index < 0 || index >= static_cast<int>(eeprom_.size())) return 0;
  return eeprom_[index];
}

uint16_t Controller::parameter(uint8_t address, bool* known) const {
  const bool working = is_working_address(address);
  const bool stored = is_eeprom_address(address);
  // known may be null when the caller does not need to tell an unknown address from a zero word.
  if (known) *known = working || stored;
  if (working) return working_[address];
  if (stored) return eeprom_[address - 0x80];
  return 0;
}

}  // namespace fwemu
