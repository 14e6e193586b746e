#include "target_layout.h"

#include <array>

namespace outside {
namespace {

// Each slot's place in eighths of the display's width and height.
struct Eighths {
  int x;
  int y;
};
constexpr std::array<Eighths, 9> kSlotPlaces{{
    {4, 4},  // centre
    {4, 1},  // top middle
    {7, 1},  // top right
    {7, 4},  // right middle
    {7, 7},  // bottom right
    {4, 7},  // bottom middle
    {1, 7},  // bottom left
    {1, 4},  // left middle
    {1, 1},  // top left
}};

}  // namespace

int slot_of(RunKind kind, int index) {
  switch (kind) {
    case RunKind::ThreePoint: return 2 * index + 2;
    case RunKind::FivePoint: return 2 * index;
    case RunKind::NinePoint: return index;
  }
  return index;
}

QPointF slot_target(const DesktopRect& display, int slot) {
  const Eighths place = kSlotPlaces.at(static_cast<size_t>(slot));
  // Whole pixels: a click on the target's centre then hits it exactly.
  return {static_cast<double>(display.left + display.width * place.x / 8),
          static_cast<double>(display.top + display.height * place.y / 8)};
}

}  // namespace outside
