// ChartLib: the utility's point chart. The caller fills the data table, the
// point labels, the count and the caption, then calls prepare, autoscale,
// sets the range, drawFrame and drawSeries, in that order. Everything is
// drawn with the picture surface's own primitives.
#pragma once

#include <QColor>

#include <array>
#include <cstdint>
#include <string>

#include "picture_surface.h"

namespace panelora {

inline constexpr int kChartPoints = 201;
inline constexpr int kChartSeries = 6;
inline constexpr float kUpperLimitOff = -9999.0f;
inline constexpr float kLowerLimitOff = 9999.0f;

// Where the parts of the chart lie on a surface, in surface units.
struct ChartGeometry {
  double outer_left = 0;
  double outer_right = 0;
  double outer_top = 0;
  double outer_bottom = 0;
  double row_unit = 0;
  double column_unit = 0;
  double plot_left = 0;
  double plot_right = 0;
  double plot_top = 0;
  double plot_bottom = 0;
  double point_step = 0;
  double slot_gap = 0;

  double point_x(int point) const {
    return plot_left + point * point_step + (point_step - slot_gap * point_step) / 2;
  }
};

// The standard 16-colour palette, by its numbers 0 (black) to 15 (white).
QColor palette_colour(int number);

class ChartLib {
 public:
  // ---- chart state, filled by the caller ----
  std::array<std::array<double, kChartSeries>, kChartPoints> data{};  // [point][series]
  std::array<std::string, kChartPoints> labels;
  std::array<std::string, kChartPoints> secondLabels;
  std::array<std::string, kChartSeries> seriesNames;
  std::int16_t count = 0;
  double minimum = 0;
  double maximum = 0;
  std::int16_t divisions = 0;
  double slotGap = 0;
  // Outer left, right, top and bottom in twentieths of the surface's width
  // (left, right) and height (top, bottom).
  std::array<double, 4> layout{};
  std::string axisTitle;
  std::string heading;
  std::string caption;
  std::string numberFormat;
  std::array<QColor, 16> colours{};

  // Colour table, copy-pen, transparent fill, draw width 1, bold font.
  void prepare(PictureSurface& surface);
  // The extremes of series 0..last_series become the range; the number
  // format becomes two-digit.
  void autoscale(int last_series);
  // Grid, axes, ticks, value and point labels, heading and caption.
  void drawFrame(PictureSurface& surface);
  // Markers and connecting lines of series 0..last_series. A value above
  // the upper limit or below the lower one gets a marker 2.5 times larger;
  // kUpperLimitOff / kLowerLimitOff switch a limit off.
  void drawSeries(PictureSurface& surface, int last_series, float upper_limit, float lower_limit);

  ChartGeometry geometry(const PictureSurface& surface) const;
  double valueY(const ChartGeometry& where, double value) const;
  // The marker's radius or half-side before any enlargement.
  static double markerSize(const ChartGeometry& where);

 private:
  int pointCount() const;
  void drawMarker(PictureSurface& surface, int series, QPointF at, double size) const;
};

}  // namespace panelora
