// The library-side calibration run: which point goes into which of the nine
// slots, the points a 5-point run does not measure, and the turn of the ring
// for the panel's rotation. Slot 0 is the centre; slots 1..8 run once round
// the screen edge, the even ones being the corners.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kelapi {

struct RawPoint {
  uint16_t x = 0;
  uint16_t y = 0;
  bool operator==(const RawPoint&) const = default;
};

inline constexpr size_t kCalibrationSlots = 9;
using SlotTable = std::array<RawPoint, kCalibrationSlots>;

// Point-set types of a library-side run, and the mark of a manager-side one.
inline constexpr uint8_t kThreePointRun = 3;
inline constexpr uint8_t kFivePointRun = 5;
inline constexpr uint8_t kNinePointRun = 9;
inline constexpr uint8_t kManagerSideRun = 58;

struct CalibrationState {
  uint8_t point_set = 0;
  uint8_t point_index = 0;
  SlotTable slots{};
};

constexpr bool is_library_run(uint8_t point_set) {
  return point_set == kThreePointRun || point_set == kFivePointRun || point_set == kNinePointRun;
}

// The slot of a point, or nothing for an index outside the run's range.
std::optional<size_t> slot_of(uint8_t point_set, uint8_t index);

// Stores a captured point; the fifth point of a 5-point run completes the
// ring with the midpoints between its corners. Points outside the run's
// range are not stored.
void record_point(SlotTable& slots, uint8_t point_set, uint8_t index, RawPoint point);

// Turns the ring by 2 * (4 - rotation) places for rotations 1..3, in place.
void turn_for_rotation(SlotTable& slots, uint8_t rotation);

// Controller parameter address of a slot's x (coordinate 0) or y (1).
constexpr uint8_t calibration_address(size_t slot, size_t coordinate) {
  return static_cast<uint8_t>(0x10 + 2 * slot + coordinate);
}

}  // namespace kelapi
