#include "calibration_table.h"

namespace kelapi {
namespace {

constexpr size_t kRingSlots = 8;

uint16_t midpoint(uint16_t a, uint16_t b) { return static_cast<uint16_t>((unsigned{a} + unsigned{b}) / 2); }

RawPoint midpoint(const RawPoint& a, const RawPoint& b) { return {midpoint(a.x, b.x), midpoint(a.y, b.y)}; }

}  // namespace

std::optional<size_t> slot_of(uint8_t point_set, uint8_t index) {
  switch (point_set) {
    case kNinePointRun:
      if (index <= 8) return index;
      break;
    case kFivePointRun:
      if (index <= 4) return size_t{2} * index;  // the centre, then the corners
      break;
    case kThreePointRun:
      if (index <= 2) return size_t{2} * index + 2;  // three corners
      break;
    default:
      break;
  }
  return std::nullopt;
}

void record_point(SlotTable& slots, uint8_t point_set, uint8_t index, RawPoint point) {
  const auto slot = slot_of(point_set, index);
  if (!slot) return;
  slots[*slot] = point;
  if (point_set != kFivePointRun || index < 2) return;
  // Each new corner completes the edge point behind it; the last one also
  // closes the ring between the last corner and the first.
  slots[*slot - 1] = midpoint(slots[*slot - 2], slots[*slot]);
  if (index == 4) slots[1] = midpoint(slots[2], slots[8]);
}

void turn_for_rotation(SlotTable& slots, uint8_t rotation) {
  if (rotation < 1 || rotation > 3) return;
  const SlotTable old = slots;
  const size_t shift = 2 * (4 - size_t{rotation});
  for (size_t k = 1; k <= kRingSlots; ++k) slots[k] = old[(k - 1 + shift) % kRingSlots + 1];
}

}  // namespace kelapi
