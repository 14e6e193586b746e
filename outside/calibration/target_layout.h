// Where the calibration targets stand. The library keeps the points of a
// run in nine slots: slot 0 is the centre, slots 1..8 run once round the
// edge clockwise from the top middle, so the even slots are the corners
// (2 top right, 4 bottom right, 6 bottom left, 8 top left). Targets stand one
// eighth of the display in from its edges, where the controller's factory
// calibration expects them.
#pragma once

#include <QPointF>

#include "controller_display.h"

namespace outside {

// The point-set type the library is given: the number of points of the run.
enum class RunKind { ThreePoint = 3, FivePoint = 5, NinePoint = 9 };

inline int point_count(RunKind kind) { return static_cast<int>(kind); }

// The slot that point `index` of a run fills (the library's table).
int slot_of(RunKind kind, int index);

// The target of a slot on the display, in desktop pixels.
QPointF slot_target(const DesktopRect& display, int slot);

}  // namespace outside
