/*
 * Draws a point chart using only the picture surface's dots, lines, circles, boxes and text. The
 * caller fills the public tables, prepare sets the colour table and pen state, and autoscale
 * derives the range. drawFrame and drawSeries each recompute the geometry from the surface's
 * current scale, so a resized surface is followed on the next draw. drawSeries uses the colours
 * that prepare fills, so prepare must come first.
 */
#include "chart_lib.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace panelora {
namespace {

constexpr std::array<QRgb, 16> kPalette{
    qRgb(0, 0, 0),       qRgb(0, 0, 128),     qRgb(0, 128, 0),     qRgb(0, 128, 128),
    qRgb(128, 0, 0),     qRgb(128, 0, 128),   qRgb(128, 128, 0),   qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(0, 0, 255),     qRgb(0, 255, 0),     qRgb(0, 255, 255),
    qRgb(255, 0, 0),     qRgb(255, 0, 255),   qRgb(255, 255, 0),   qRgb(255, 255, 255),
};
// Light red, light green, light blue, grey, ... : series 0 first.
constexpr std::array<int, 16> kColourOrder{12, 10, 9, 8, 11, 13, 14, 1, 2, 3, 4, 5, 6, 7, 15, 0};

constexpr double kLabelFontSize = 8.25;
constexpr double kHeadingFontSize = 16;
constexpr double kCaptionFontSize = 18;
constexpr double kTickDrop = 30;        // surface units below the row-unit share
constexpr double kLabelGap = 10;        // between a tick's end and its label
constexpr double kMarkerBase = 5;
// A plot 3800 wide and 1900 high gets markers of 5 + (3800 + 1900) / 380 = 20 surface units.
constexpr double kMarkerSpreadDivisor = 380;
constexpr double kOutsideLimitScale = 2.5;

// std::round takes halves away from zero: with one decimal, 2.25 becomes 22.5, then 23, then
// "2.3".
std::string value_label(double value, bool one_decimal) {
  char text[64];
  if (one_decimal) {
    std::snprintf(text, sizeof text, "%.1f", std::round(value * 10) / 10 + 0.0);  // + 0.0: no "-0"
  } else {
    std::snprintf(text, sizeof text, "%.0f", std::round(value) + 0.0);
  }
  return text;
}

}  // namespace

QColor palette_colour(int number) { return QColor(kPalette[static_cast<std::size_t>(number & 15)]); }

// Every loop over points stops here, so a negative count draws nothing and a count above 201 stops
// at the table's end.
int ChartLib::pointCount() const { return std::clamp<int>(count, 0, kChartPoints); }

void ChartLib::prepare(PictureSurface& surface) {
  // Series s gets palette colour kColourOrder[s]: series 0 is light red and series 1 is light
  // green.
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = palette_colour(kColourOrder[i]);
  surface.setDrawMode(kCopyPen);
  surface.setFillStyle(FillStyle::transparent);
  surface.setDrawWidth(1);
  surface.setFontBold(true);
}

// Scans points 0..pointCount-1 of series 0..last_series (clamped to 0..5) and widens the extremes
// outward to whole numbers, so flat data of 7 gives a range of 7 to 8. The "00" format has no '.',
// so drawFrame prints whole-number labels.
void ChartLib::autoscale(int last_series) {
  const int series = std::clamp(last_series, 0, kChartSeries - 1);
  double low = std::numeric_limits<double>::max();
  double high = std::numeric_limits<double>::lowest();
  for (int v = 0; v < pointCount(); ++v)
    for (int s = 0; s <= series; ++s) {
      low = std::min(low, data[static_cast<std::size_t>(v)][static_cast<std::size_t>(s)]);
      high = std::max(high, data[static_cast<std::size_t>(v)][static_cast<std::size_t>(s)]);
    }
  // With no points, low is still the largest double and high the lowest, so the range falls back
  // to 0 to 1.
  if (low > high) low = high = 0;  // no points
  minimum = std::floor(low);
  maximum = std::ceil(high);
  if (maximum <= minimum) maximum = minimum + 1;
  numberFormat = "00";
}

// Layout entries are twentieths of the surface, so with width 1400 and layout -2 and 23 the outer
// frame runs from -140 to 1610. A seventh of that width, 250, is the column unit, one on each
// side, leaving the plot from 110 to 1360. Vertically, one row unit is kept above the plot and two
// below it.
ChartGeometry ChartLib::geometry(const PictureSurface& surface) const {
  const double w = surface.scaleWidth() / 20;
  const double h = surface.scaleHeight() / 20;
  ChartGeometry g;
  g.outer_left = layout[0] * w;
  g.outer_right = layout[1] * w;
  g.outer_top = layout[2] * h;
  g.outer_bottom = layout[3] * h;
  g.row_unit = (g.outer_bottom - g.outer_top) / 7;
  g.plot_top = g.outer_top + g.row_unit;
  g.plot_bottom = g.outer_bottom - 2 * g.row_unit;
  g.column_unit = (g.outer_right - g.outer_left) / 7;
  g.plot_left = g.outer_left + g.column_unit;
  g.plot_right = g.outer_right - g.column_unit;
  // The plot width is shared evenly among the points, giving a step of 25 for 50 points in the
  // example above; with no points the step is 0.
  g.point_step = pointCount() > 0 ? (g.plot_right - g.plot_left) / pointCount() : 0;
  g.slot_gap = slotGap;
  return g;
}

// An empty range would divide by zero: it is drawn as a range of one.
double ChartLib::valueY(const ChartGeometry& where, double value) const {
  // Maps minimum to plot_bottom and maximum to plot_top linearly: with a range of 0 to 300 and a
  // plot from 400 to 1000, the value 150 lands at 700. Values outside the range land outside the
  // plot.
  const double span = maximum != minimum ? maximum - minimum : 1;
  return where.plot_bottom - (value - minimum) * (where.plot_bottom - where.plot_top) / span;
}

double ChartLib::markerSize(const ChartGeometry& where) {
  return kMarkerBase +
         ((where.plot_right - where.plot_left) + (where.plot_bottom - where.plot_top)) / kMarkerSpreadDivisor;
}

void ChartLib::drawFrame(PictureSurface& surface) {
  const ChartGeometry g = geometry(surface);
  const QColor ink = surface.foreColor();
  const int steps = std::max<int>(divisions, 1);
  const double division_height = (g.plot_bottom - g.plot_top) / steps;
  auto division_y = [&](int f) { return g.plot_bottom - f * division_height; };

  // The grid is made of dots only, one at each point's x on every division line.
  for (int f = 0; f <= steps; ++f)
    for (int v = 0; v < pointCount(); ++v) surface.dot({g.point_x(v), division_y(f)}, ink);

  surface.setFontSize(kLabelFontSize);
  surface.line({g.plot_left, g.plot_bottom}, {g.plot_left, g.plot_top}, ink);
  if (!axisTitle.empty())
    surface.text({g.plot_left - surface.textWidth(axisTitle) / 2, g.plot_top - 1.9 * surface.textHeight()},
                 axisTitle);

  const bool one_decimal = numberFormat.find('.') != std::string::npos;
  const double tick = g.column_unit / 10;
  for (int f = 0; f <= steps; ++f) {
    const double y = division_y(f);
    surface.line({g.plot_left - tick, y}, {g.plot_left, y}, ink);
    // Every division gets a tick but only the even ones get a label: with 6 divisions over 0 to
    // 300, the labels read 0, 100, 200 and 300.
    if (f % 2 != 0) continue;
    const std::string label = value_label(minimum + f * (maximum - minimum) / steps, one_decimal);
    // A label that would begin left of the surface starts at its edge, so
    // no digit is cut off.
    const double x = std::max(g.plot_left - 2 * tick - surface.textWidth(label), 0.0);
    surface.text({x, y - surface.textHeight() / 2}, label);
  }

  surface.line({g.plot_left, g.plot_bottom}, {g.plot_right, g.plot_bottom}, ink);
  const double tick_end = g.plot_bottom + g.row_unit / 6 + kTickDrop;
  const int points = pointCount();
  // Staggering is decided once, from the last point's label: when that label is wider than a point
  // step, odd points drop their labels one text height lower.
  const bool stagger = points > 0 && surface.textWidth(labels[static_cast<std::size_t>(points - 1)]) > g.point_step;
  const double digit = surface.textWidth("0");
  for (int v = 0; v < points; ++v) {
    const double x = g.point_x(v);
    surface.line({x, g.plot_bottom}, {x, tick_end}, ink);
    double y = tick_end + kLabelGap;
    if (stagger && v % 2 != 0) y += surface.textHeight();
    surface.text({x - digit, y}, labels[static_cast<std::size_t>(v)]);
    const std::string& second = secondLabels[static_cast<std::size_t>(v)];
    if (!second.empty()) surface.text({x - digit, y + surface.textHeight()}, second);
  }

  // Heading and caption: made smaller one point at a time until they fit
  // the outer width with a column unit to spare.
  const double outer_width = g.outer_right - g.outer_left;
  // The font size left set by the shrinking is the one the following surface.text call uses. The
  // size never goes below 1, so a text that is still too wide is drawn anyway.
  auto fit = [&](const std::string& text, double size) {
    surface.setFontSize(size);
    while (surface.textWidth(text) + g.column_unit >= outer_width && size > 1) surface.setFontSize(--size);
    return (g.outer_left + g.outer_right) / 2 - surface.textWidth(text) / 2;
  };
  if (!heading.empty()) {
    const double x = fit(heading, kHeadingFontSize);
    surface.text({x, g.outer_top}, heading);
  }
  if (!caption.empty()) {
    const double x = fit(caption, kCaptionFontSize);
    surface.text({x, g.outer_top + g.row_unit / 2 - surface.textHeight() / 2}, caption);
  }
}

// Each series has its own shape: 0 a filled circle, 1 a square, 2 a plus, 3 an X, 4 an open
// circle, and any higher series a diamond.
void ChartLib::drawMarker(PictureSurface& surface, int series, QPointF at, double size) const {
  const QColor colour = colours[static_cast<std::size_t>(series)];
  const double x = at.x();
  const double y = at.y();
  switch (series) {
    case 0:
      surface.setFillStyle(FillStyle::solid);
      surface.circle(at, size, colour);
      surface.setFillStyle(FillStyle::transparent);
      break;
    case 1:
      surface.box({x - size, y - size}, {x + size, y + size}, colour);
      break;
    case 2:
      surface.line({x - size, y}, {x + size, y}, colour);
      surface.line({x, y - size}, {x, y + size}, colour);
      break;
    case 3:
      surface.line({x - size, y - size}, {x + size, y + size}, colour);
      surface.line({x - size, y + size}, {x + size, y - size}, colour);
      break;
    case 4:
      surface.circle(at, size, colour);
      break;
    default:  // a diamond
      surface.line({x, y - size}, {x + size, y}, colour);
      surface.line({x + size, y}, {x, y + size}, colour);
      surface.line({x, y + size}, {x - size, y}, colour);
      surface.line({x - size, y}, {x, y - size}, colour);
      break;
  }
}

// Works in three passes: markers, then connecting lines, then a legend of named series. A limit
// equal to its Off value is switched off; with limits of 250 and 50, a value of 260 or 40 gets the
// enlarged marker.
void ChartLib::drawSeries(PictureSurface& surface, int last_series, float upper_limit, float lower_limit) {
  const ChartGeometry g = geometry(surface);
  const int series = std::clamp(last_series, 0, kChartSeries - 1);
  const double size = markerSize(g);
  const bool upper_on = upper_limit != kUpperLimitOff;
  const bool lower_on = lower_limit != kLowerLimitOff;
  auto value = [this](int v, int s) { return data[static_cast<std::size_t>(v)][static_cast<std::size_t>(s)]; };

  for (int s = 0; s <= series; ++s)
    for (int v = 0; v < pointCount(); ++v) {
      const double y = value(v, s);
      // Only values below the minimum are skipped; a value above the maximum is still drawn, above
      // the plot's top.
      if (y < minimum) continue;
      const bool outside = (upper_on && y > upper_limit) || (lower_on && y < lower_limit);
      drawMarker(surface, s, {g.point_x(v), valueY(g, y)}, outside ? size * kOutsideLimitScale : size);
    }

  // A point below the minimum is left out; the line runs on from the last
  // drawn point.
  for (int s = 0; s <= series; ++s) {
    bool have_previous = false;
    QPointF previous;
    for (int v = 0; v < pointCount(); ++v) {
      if (value(v, s) < minimum) continue;
      const QPointF at{g.point_x(v), valueY(g, value(v, s))};
      if (have_previous) surface.line(previous, at, colours[static_cast<std::size_t>(s)]);
      previous = at;
      have_previous = true;
    }
  }

  surface.setDrawWidth(1);
  surface.setFontSize(kLabelFontSize);
  // Legend rows are placed by series index, so an unnamed series leaves its row empty rather than
  // closing the gap.
  for (int s = 0; s <= series; ++s) {
    const std::string& name = seriesNames[static_cast<std::size_t>(s)];
    if (name.empty()) continue;
    const double y = g.plot_top + s * surface.textHeight();
    const double x = g.plot_right + g.column_unit / 10;
    surface.line({x, y + surface.textHeight() / 2}, {x + g.column_unit / 4, y + surface.textHeight() / 2},
                 colours[static_cast<std::size_t>(s)]);
    surface.text({x + g.column_unit / 3, y}, name);
  }
}

}  // namespace panelora
