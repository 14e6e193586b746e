// The manager's four expand values per controller, index 1..4, 0..4095 each.
#include <kelapi/kelapi.h>

#include <array>

#include "manager_request.h"
#include "packed_input.h"

namespace kelapi {
namespace {

constexpr BYTE kMaxExpandIndex = 4;
constexpr uint32_t kMaxExpandValue = 4095;

bool is_expand_index(BYTE index) { return index != 0 && index <= kMaxExpandIndex; }

}  // namespace
}  // namespace kelapi

extern "C" int WINAPI SetExpandValue(int handle, BYTE index, int value) {
  using namespace kelapi;
  const auto controller = controller_of(handle);
  // An index outside 1..4, an unknown handle, or a value whose low 16 bits exceed 4095 is refused
  // before any request is sent.
  if (!controller || !is_expand_index(index) || (static_cast<uint32_t>(value) & 0xFFFFu) > kMaxExpandValue)
    return 0;
  // The input is six bytes: the controller's device number, the index, then the value in four
  // bytes.
  const auto input = PackedInput<6>{}.u8(controller->device).u8(index).u32(static_cast<uint32_t>(value));
  uint8_t status = 0;
  send_request(*controller, Request::SetExpandValue, input.bytes(), {&status, 1});
  // Only a status byte of exactly 1 counts as success. A request that fails leaves status at 0, so
  // it gives 0.
  return status == 1 ? 1 : 0;
}

extern "C" WORD WINAPI GetExpandValue(int handle, BYTE index) {
  using namespace kelapi;
  const auto controller = controller_of(handle);
  if (!controller || !is_expand_index(index)) return 0;
  const auto input = PackedInput<2>{}.u8(controller->device).u8(index);
  std::array<uint8_t, 4> answer{};
  const Reply reply = send_request(*controller, Request::GetExpandValue, input.bytes(), answer);
  // Any answer short of 4 bytes gives 0, which is also a valid expand value.
  if (reply.count != answer.size()) return 0;
  // Only the first two bytes form the value, low byte first. For example, 0xFF then 0x0F gives
  // 4095.
  return static_cast<WORD>(answer[0] | answer[1] << 8);
}
