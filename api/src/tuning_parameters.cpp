// The controller's measuring and filtering settings: each is one byte of a
// parameter word read with "GP" and written back with "SP" with the other
// byte kept, then "R" reloads the working set from the stored words.
//
// Two families of exchanges: group A (measure time, in-focus, measure
// delay, out-focus) tries each step four times through ExchangeFrame;
// group B (touch sensitivity, noise level, acceleration level) reads with
// the waiting count, three tries a step.
#include <kelapi/kelapi.h>

#include <array>
#include <optional>

#include "controller_handle.h"
#include "exchange.h"
#include "parameter_exchange.h"
#include "parameter_reply.h"

namespace kelapi {
namespace {

enum class Half { High, Low };
enum class Group { A, B };

struct TuningSetting {
  uint8_t address;
  Half half;
  Group group;
  bool getter_wakes;
  bool setter_wakes;
  std::optional<uint8_t> max_value;
  int getter_failure;
};

constexpr TuningSetting kMeasureTime{0x99, Half::High, Group::A, true, true, std::nullopt, 0};
constexpr TuningSetting kInfocus{0x99, Half::Low, Group::A, true, true, std::nullopt, 0};
constexpr TuningSetting kMeasureDelay{0x9D, Half::Low, Group::A, true, true, std::nullopt, 0};
constexpr TuningSetting kOutfocus{0x9B, Half::Low, Group::A, true, true, std::nullopt, 0};
constexpr TuningSetting kTouchSensitivity{0x9C, Half::High, Group::B, true, true, 4, 255};
constexpr TuningSetting kNoiseLevel{0x9F, Half::High, Group::B, true, false, std::nullopt, 255};
constexpr TuningSetting kAccLevel{0x9F, Half::Low, Group::B, false, false, std::nullopt, -1};

constexpr int kGroupAAttempts = 4;
constexpr int kGroupBAttempts = 3;
constexpr size_t kGroupBMaxReply = 255;

uint8_t half_of(uint16_t word, Half half) { return half == Half::High ? high_byte(word) : low_byte(word); }

uint16_t with_half(uint16_t word, Half half, uint8_t value) {
  return half == Half::High ? make_word(value, low_byte(word)) : make_word(high_byte(word), value);
}

std::optional<uint16_t> read_word_framed(int handle, const TuningSetting& setting) {
  const size_t max_length = setting.group == Group::A ? kMaxReply : kGroupBMaxReply;
  return read_parameter_framed(handle, setting.address, kGroupAAttempts, max_length);
}

int get(int handle, const TuningSetting& setting) {
  if (!controller_of(handle)) return setting.getter_failure;
  if (setting.getter_wakes) SendWake(handle);
  const auto word = read_word_framed(handle, setting);
  return word ? half_of(*word, setting.half) : setting.getter_failure;
}

// "R": the working set follows the stored words again.
constexpr CommandFrame kReload{"R"};

// Reports 0 when the word could not be read or the write was not
// acknowledged, so a caller learns that nothing changed.
int set_group_a(int handle, const TuningSetting& setting, uint8_t value) {
  SendWake(handle);
  const auto word = read_word_framed(handle, setting);
  if (!word) return 0;
  const bool written = acknowledged_framed(
      handle, set_parameter_frame(setting.address, with_half(*word, setting.half, value)), kGroupAAttempts);
  if (!written) return 0;
  return acknowledged_framed(handle, kReload, kGroupAAttempts) ? 1 : 0;
}

// The reload counts when the reply starts with the acknowledge.
bool reloaded_group_b(int handle) {
  for (int attempt = 0; attempt < kGroupBAttempts; ++attempt) {
    std::array<char, kMaxReply> reply{};
    const int length = ExchangeFrameAnyLength(handle, kReload.bytes(), reply, 0);
    if (length >= 3 && reply[0] == '\x01' && reply[1] == '0' && reply[2] == '\r') return true;
  }
  return false;
}

int set_group_b(int handle, const TuningSetting& setting, uint8_t value) {
  if (setting.setter_wakes) SendWake(handle);
  const auto word = read_parameter_any_length(handle, setting.address, kGroupBAttempts);
  if (!word) return 0;
  const bool written = acknowledged_any_length(
      handle, set_parameter_frame(setting.address, with_half(*word, setting.half, value)), kGroupBAttempts);
  if (!written) return 0;
  return reloaded_group_b(handle) ? 1 : 0;
}

int set(int handle, const TuningSetting& setting, BYTE value) {
  if (setting.max_value && value > *setting.max_value) return 0;
  if (!controller_of(handle)) return 0;
  return setting.group == Group::A ? set_group_a(handle, setting, value) : set_group_b(handle, setting, value);
}

}  // namespace
}  // namespace kelapi

extern "C" int WINAPI GetMeasureTime(int handle) { return kelapi::get(handle, kelapi::kMeasureTime); }
extern "C" int WINAPI SetMeasureTime(int handle, BYTE value) { return kelapi::set(handle, kelapi::kMeasureTime, value); }

extern "C" int WINAPI GetInfocus(int handle) { return kelapi::get(handle, kelapi::kInfocus); }
extern "C" int WINAPI SetInfocus(int handle, BYTE value) { return kelapi::set(handle, kelapi::kInfocus, value); }

extern "C" int WINAPI GetMeasureDelay(int handle) { return kelapi::get(handle, kelapi::kMeasureDelay); }
extern "C" int WINAPI SetMeasureDelay(int handle, BYTE value) {
  return kelapi::set(handle, kelapi::kMeasureDelay, value);
}

extern "C" int WINAPI GetOutfocus(int handle) { return kelapi::get(handle, kelapi::kOutfocus); }
extern "C" int WINAPI SetOutfocus(int handle, BYTE value) { return kelapi::set(handle, kelapi::kOutfocus, value); }

extern "C" int WINAPI GetTouchSensitivity(int handle) { return kelapi::get(handle, kelapi::kTouchSensitivity); }
extern "C" int WINAPI SetTouchSensitivity(int handle, BYTE value) {
  return kelapi::set(handle, kelapi::kTouchSensitivity, value);
}

extern "C" int WINAPI GetNoiseLevel(int handle) { return kelapi::get(handle, kelapi::kNoiseLevel); }
extern "C" int WINAPI SetNoiseLevel(int handle, BYTE value) { return kelapi::set(handle, kelapi::kNoiseLevel, value); }

extern "C" int WINAPI GetAccLevel(int handle) { return kelapi::get(handle, kelapi::kAccLevel); }
extern "C" int WINAPI SetAccLevel(int handle, BYTE value) { return kelapi::set(handle, kelapi::kAccLevel, value); }
