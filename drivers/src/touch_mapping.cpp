#include "touch_mapping.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace nvtmgr {
namespace {

struct Corner {
  int slot;
  double u;
  double v;
};
constexpr std::array<Corner, 3> kCorners{{{2, 7.0 / 8, 1.0 / 8}, {4, 7.0 / 8, 7.0 / 8}, {6, 1.0 / 8, 7.0 / 8}}};

// Below this (in squared raw units) the corners are taken as one line.
constexpr double kMinimumArea = 1000.0;

}  // namespace

DisplayFraction calibrated_fraction(const ParameterMirror& words, uint16_t raw_x, uint16_t raw_y) {
  std::array<double, 3> x{}, y{};
  for (size_t i = 0; i < kCorners.size(); ++i) {
    x[i] = words.slot_x(kCorners[i].slot);
    y[i] = words.slot_y(kCorners[i].slot);
  }
  // Barycentric weights of the raw point in the triangle of the three
  // corners carry it to the same weights of the three targets.
  const double det = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
  if (std::abs(det) < kMinimumArea) return {raw_x / 4095.0, raw_y / 4095.0};
  const double px = raw_x - x[0];
  const double py = raw_y - y[0];
  const double w1 = (px * (y[2] - y[0]) - (x[2] - x[0]) * py) / det;
  const double w2 = ((x[1] - x[0]) * py - px * (y[1] - y[0])) / det;
  const double w0 = 1.0 - w1 - w2;
  return {w0 * kCorners[0].u + w1 * kCorners[1].u + w2 * kCorners[2].u,
          w0 * kCorners[0].v + w1 * kCorners[1].v + w2 * kCorners[2].v};
}

DisplayFraction rotated(DisplayFraction point, int rotation) {
  // The library stores slot k - 2r in the controller's slot k: the
  // controller sees the screen turned r quarter turns clockwise. One quarter
  // turn back (anticlockwise, y downwards) is (u, v) -> (v, 1 - u).
  for (int i = 0; i < (rotation & 3); ++i) point = {point.v, 1.0 - point.u};
  return point;
}

PixelPoint pixel_in(const PixelRect& area, DisplayFraction point) {
  const auto along = [](int32_t start, int32_t length, double fraction) {
    const double pixel = std::round(start + fraction * length);
    const double first = start;
    return static_cast<int32_t>(std::clamp(pixel, first, first + std::max(length - 1, 0)));
  };
  return {along(area.left, area.width, point.u), along(area.top, area.height, point.v)};
}

}  // namespace nvtmgr
