// The chart module drawn on a recording surface: where the grid labels,
// point labels, markers, lines and caption land, by the chart's own rules.
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chart_lib.h"
#include "picture_surface.h"

namespace panelora::test {
namespace {

using Kind = SurfaceCall::Kind;

// Wide enough that no value label starts left of the surface.
constexpr double kWidth = 12000;
// Expected divides both sizes by 20. That gives w = 600 and h = 216.
constexpr double kHeight = 4320;

// The chart's geometry worked out from its rules, apart from the module.
struct Expected {
  double w = kWidth / 20;
  double h = kHeight / 20;
  // The layout {-2, 23, 0, 24} in units of w and h gives an outer box of -1200..13800 by 0..5184.
  double outer_left = -2 * w, outer_right = 23 * w, outer_top = 0, outer_bottom = 24 * h;
  // The outer box is cut into sevenths: row_unit ≈ 740.57 and column_unit ≈ 2142.86.
  double row_unit = (outer_bottom - outer_top) / 7;
  double column_unit = (outer_right - outer_left) / 7;
  double plot_left = outer_left + column_unit, plot_right = outer_right - column_unit;
  // The plot leaves one column unit on each side, one row unit above for the caption and two below
  // for point labels. That gives a plot of ≈942.86..11657.14 by ≈740.57..3702.86.
  double plot_top = outer_top + row_unit, plot_bottom = outer_bottom - 2 * row_unit;
  // The marker depends only on plot width plus height, not on the point count. That gives 5 +
  // 13676.57 / 380 ≈ 40.99 for every Expected.
  double marker = 5 + ((plot_right - plot_left) + (plot_bottom - plot_top)) / 380;
  int points;
  explicit Expected(int count) : points(count) {}
  double step() const { return (plot_right - plot_left) / points; }
  // Each point sits in the middle of its slot minus the 10% gap, matching slotGap = 0.1. With 84
  // points, step ≈ 127.55 and x(0) ≈ 942.86 + 114.80 / 2 ≈ 1000.26.
  double x(int v) const { return plot_left + v * step() + (step() - 0.1 * step()) / 2; }
  double y(double value, double low, double high) const {
    // low maps to plot_bottom and high to plot_top. For example, 150 in 0..300 gives ≈2221.71,
    // halfway down the plot.
    return plot_bottom - (value - low) * (plot_bottom - plot_top) / (high - low);
  }
};

class Chart : public ::testing::Test {
 protected:
  // At 1/15 the surface is 800 x 288 pixels. Recording must be on for calls() to hold anything
  // that of() can filter.
  Chart() : surface(kWidth, kHeight, 1.0 / 15) { surface.setRecording(true); }

  // The calls in the order of the capture view: series 0 only unless told.
  void draw(const std::vector<double>& values, double low, double high, float upper, float lower,
            int last_series = 0) {
    // Clearing drops the calls of any earlier draw, so one test can draw twice and inspect only
    // the second.
    surface.clear();
    chart.count = static_cast<std::int16_t>(values.size());
    for (std::size_t v = 0; v < values.size(); ++v) {
      chart.data[v][0] = values[v];
      // Every fifth point gets a label, zero-padded below 10: v = 0 gives "01", v = 5 gives "06"
      // and v = 10 gives "11". All other labels are empty.
      chart.labels[v] = v % 5 == 0 ? (v + 1 < 10 ? "0" : "") + std::to_string(v + 1) : "";
    }
    chart.layout = {-2, 23, 0, 24};
    chart.prepare(surface);
    chart.autoscale(0);
    // These values are set after autoscale(0), so drawFrame and drawSeries use the test's fixed
    // scale whatever autoscale chose.
    chart.divisions = 6;
    chart.maximum = high;
    chart.minimum = low;
    chart.slotGap = 0.1;
    chart.drawFrame(surface);
    chart.drawSeries(surface, last_series, upper, lower);
  }
  // Keeps the recording order, so index i is the i-th call of that kind.
  std::vector<SurfaceCall> of(Kind kind) const {
    std::vector<SurfaceCall> found;
    for (const SurfaceCall& call : surface.calls())
      if (call.kind == kind) found.push_back(call);
    return found;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> found;
    for (const SurfaceCall& call : of(Kind::text)) found.push_back(call.text);
    return found;
  }

  PictureSurface surface;
  ChartLib chart;
};

TEST_F(Chart, ValueLabelsStandOnEvenDivisionsRightAlignedBesideTheirTicks) {
  // The limits 501 and -1 lie outside the 0..500 range, so no marker is enlarged by them.
  draw(std::vector<double>(84, 100), 0, 500, 501, -1);
  const Expected e(84);
  std::vector<SurfaceCall> labels;
  for (const SurfaceCall& call : of(Kind::text))
    if (call.from.x() + call.text_size.width() < e.plot_left) labels.push_back(call);
  ASSERT_EQ(labels.size(), 4u);
  // Six divisions of 0..500 are labelled on the even ones. Divisions 0, 2, 4 and 6 give 0, 166.67,
  // 333.33 and 500, which appear rounded to whole numbers.
  const std::vector<std::string> expected{"0", "167", "333", "500"};
  for (std::size_t i = 0; i < labels.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    EXPECT_EQ(labels[i].text, expected[i]);
    // Every label ends one fifth of a column unit left of the plot: ≈942.86 - 428.57 ≈ 514.29.
    EXPECT_NEAR(labels[i].from.x() + labels[i].text_size.width(), e.plot_left - e.column_unit / 5, 1e-6);
    const double division_y = e.plot_bottom - static_cast<double>(2 * i) * (e.plot_bottom - e.plot_top) / 6;
    EXPECT_NEAR(labels[i].from.y() + labels[i].text_size.height() / 2, division_y, 1e-6);
    EXPECT_DOUBLE_EQ(labels[i].font_size, 8.25);
    EXPECT_TRUE(labels[i].bold);
  }
  // Seven ticks on the value axis, every grid dot on a point and a division.
  const auto dots = of(Kind::dot);
  // Seven division lines (0 to 6) times 84 points gives 588 dots.
  EXPECT_EQ(dots.size(), 84u * 7);
  EXPECT_NEAR(dots.front().from.x(), e.x(0), 1e-6);
  EXPECT_NEAR(dots.front().from.y(), e.plot_bottom, 1e-6);
}

TEST_F(Chart, EveryFifthOfEightyFourPointsIsLabelledUnderItsTick) {
  draw(std::vector<double>(84, 100), 0, 500, 501, -1);
  const Expected e(84);
  std::vector<SurfaceCall> labels;
  for (const SurfaceCall& call : of(Kind::text))
    if (call.from.y() > e.plot_bottom) labels.push_back(call);
  // Points 0, 5, ..., 80 give 17 labels, "01" to "81". Point 83 is not a multiple of five, so the
  // last label is empty.
  ASSERT_EQ(labels.size(), 17u);
  const double digit = surface.textWidth("0");
  // The tick ends ≈3702.86 + 123.43 + 30 ≈ 3856.29.
  const double tick_end = e.plot_bottom + e.row_unit / 6 + 30;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const int point = static_cast<int>(i) * 5;
    char expected[16];
    std::snprintf(expected, sizeof expected, "%02d", point + 1);
    EXPECT_EQ(labels[i].text, expected);
    // Starting one digit width left of the point centres a two-digit label on its tick.
    EXPECT_NEAR(labels[i].from.x(), e.x(point) - digit, 1e-6);
    EXPECT_NEAR(labels[i].from.y(), tick_end + 10, 1e-6);  // the last label is empty: no second row
  }
}

TEST_F(Chart, OddLabelsGoOneLineLowerWhenTheLastLabelIsWiderThanAStep) {
  // Every point labelled with three digits: the last is wider than a step.
  surface.clear();
  chart.count = 84;
  for (std::size_t v = 0; v < 84; ++v) {
    chart.data[v][0] = 100;
    // Labels run from "100" to "183". autoscale is not called here, and only the frame is drawn.
    chart.labels[v] = std::to_string(v + 100);
  }
  chart.layout = {-2, 23, 0, 24};
  chart.prepare(surface);
  chart.divisions = 6;
  chart.minimum = 0;
  chart.maximum = 500;
  chart.slotGap = 0.1;
  chart.drawFrame(surface);
  const Expected e(84);
  // This precondition makes the test meaningful: "183" must be wider than a step of ≈127.55.
  ASSERT_GT(surface.textWidth("183"), e.step());
  std::vector<SurfaceCall> labels;
  for (const SurfaceCall& call : of(Kind::text))
    if (call.from.y() > e.plot_bottom) labels.push_back(call);
  ASSERT_EQ(labels.size(), 84u);
  // Odd-indexed labels drop by one text height, while even-indexed ones stay on the first row.
  EXPECT_NEAR(labels[1].from.y() - labels[0].from.y(), surface.textHeight(), 1e-6);
  EXPECT_DOUBLE_EQ(labels[2].from.y(), labels[0].from.y());
}

TEST_F(Chart, MarkersBeyondTheLimitsAreTwoAndAHalfTimesLarger) {
  // 251 is above 250 and 49 is below 50, so both are enlarged. 250 and 50, which equal the limits,
  // are not, so the comparison is strict. An enlarged radius is ≈2.5 × 40.99 ≈ 102.48.
  draw({251, 250, 49, 50, 120}, 0, 300, 250, 50, 0);
  const Expected e(5);
  const auto circles = of(Kind::circle);
  ASSERT_EQ(circles.size(), 5u);
  const std::vector<double> scale{2.5, 1, 2.5, 1, 1};
  const std::vector<double> values{251, 250, 49, 50, 120};
  for (std::size_t v = 0; v < circles.size(); ++v) {
    SCOPED_TRACE(values[v]);
    EXPECT_NEAR(circles[v].radius, e.marker * scale[v], 1e-9);
    EXPECT_NEAR(circles[v].from.x(), e.x(static_cast<int>(v)), 1e-6);
    EXPECT_NEAR(circles[v].from.y(), e.y(values[v], 0, 300), 1e-6);
    EXPECT_EQ(circles[v].colour, QColor(255, 0, 0));  // light red
    EXPECT_EQ(circles[v].fill, FillStyle::solid);
  }
  EXPECT_EQ(surface.fillStyle(), FillStyle::transparent);  // back after each circle

  // Switched-off limits enlarge nothing.
  draw({251, 49}, 0, 300, kUpperLimitOff, kLowerLimitOff);
  for (const SurfaceCall& circle : of(Kind::circle)) EXPECT_NEAR(circle.radius, Expected(2).marker, 1e-9);
}

TEST_F(Chart, ValueBelowTheMinimumHasNoMarkerAndTheLineRunsOnPastIt) {
  // -5 is below the minimum of 0, so point 1 draws no circle. The three circles belong to points
  // 0, 2 and 3.
  draw({100, -5, 200, 150}, 0, 500, 501, -1);
  const Expected e(4);
  const auto circles = of(Kind::circle);
  ASSERT_EQ(circles.size(), 3u);
  EXPECT_NEAR(circles[1].from.x(), e.x(2), 1e-6);
  std::vector<SurfaceCall> series_lines;
  for (const SurfaceCall& line : of(Kind::line))
    if (line.colour == QColor(255, 0, 0)) series_lines.push_back(line);
  ASSERT_EQ(series_lines.size(), 2u);
  EXPECT_NEAR(series_lines[0].from.x(), e.x(0), 1e-6);
  EXPECT_NEAR(series_lines[0].to.x(), e.x(2), 1e-6);
  EXPECT_NEAR(series_lines[1].to.x(), e.x(3), 1e-6);
}

TEST_F(Chart, SecondSeriesDrawsBoxesInLightGreen) {
  surface.clear();
  chart.count = 2;
  // data is indexed [point][series], so series 1 holds 200 and 40.
  chart.data[0] = {100, 200};
  chart.data[1] = {110, 40};
  chart.layout = {-2, 23, 0, 24};
  chart.prepare(surface);
  chart.divisions = 6;
  chart.minimum = 0;
  chart.maximum = 300;
  chart.slotGap = 0.1;
  chart.drawSeries(surface, 1, 250, 50);
  const Expected e(2);
  const auto boxes = of(Kind::box);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].colour, QColor(0, 255, 0));
  EXPECT_EQ(boxes[0].fill, FillStyle::transparent);
  EXPECT_NEAR(boxes[0].to.x() - boxes[0].from.x(), 2 * e.marker, 1e-9);
  // A box is 2 × marker ≈ 81.98 wide. For 40, below the limit of 50, it is 2.5 times that.
  EXPECT_NEAR(boxes[1].to.x() - boxes[1].from.x(), 2 * 2.5 * e.marker, 1e-9);  // 40 is below 50
}

TEST_F(Chart, CaptionShrinksUntilItFitsAndIsCentredAboveThePlot) {
  const Expected e(3);
  for (const auto& [caption, shrinks] : {std::pair{std::string("X = 1 to 42         Y = 43 to 84"), false},
                                         std::pair{std::string(400, 'W'), true}}) {
    chart.caption = caption;
    draw({1, 2, 3}, 0, 500, 501, -1);
    const auto written = of(Kind::text);
    const auto found = std::find_if(written.begin(), written.end(), [&](const auto& c) { return c.text == caption; });
    ASSERT_NE(found, written.end());
    EXPECT_EQ(found->font_size < 18, shrinks);
    // Below size 1 the fit is not checked, since shrinking may stop there without fitting.
    if (found->font_size > 1) {
      EXPECT_LT(found->text_size.width() + e.column_unit, e.outer_right - e.outer_left);
    }
    // The caption is centred on the outer box, at x ≈ 6300, and in the first row, at y ≈ 370.29.
    EXPECT_NEAR(found->from.x() + found->text_size.width() / 2, (e.outer_left + e.outer_right) / 2, 1e-6);
    EXPECT_NEAR(found->from.y() + found->text_size.height() / 2, e.row_unit / 2, 1e-6);
  }
}

TEST_F(Chart, AutoscaleLeavesTheTwoDigitFormatAndTheLabelsAreWholeNumbers) {
  draw({1.5, 2.5}, 0, 500, 501, -1);
  EXPECT_EQ(chart.numberFormat, "00");
  const auto labels = texts();
  // 500 / 3 rounds to "167", so the labels are whole numbers despite the fractional data.
  EXPECT_NE(std::find(labels.begin(), labels.end(), "167"), labels.end());
}

TEST(PictureSurface, PaintsWhatItIsToldWhereItIsTold) {
  // The line at y = 750 is pixel row 50. The circle at (375, 375) with radius 150 is pixel (25,
  // 25) with radius 10. Pixel (80, 20) is untouched, so clear() leaves the surface white.
  PictureSurface surface(1500, 1500, 1.0 / 15);  // 100 x 100 pixels
  surface.clear();
  surface.line({0, 750}, {1500, 750}, Qt::red);
  surface.setFillStyle(FillStyle::solid);
  surface.setFillColor(Qt::blue);
  surface.circle({375, 375}, 150, Qt::black);
  const QImage& image = surface.image();
  EXPECT_EQ(image.size(), QSize(100, 100));
  EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(25, 25), QColor(Qt::blue));
  EXPECT_EQ(image.pixelColor(80, 20), QColor(Qt::white));
}

}  // namespace
}  // namespace panelora::test
