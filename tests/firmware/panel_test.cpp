// The panel mounted on a display: desktop pixels to raw coordinates, its
// description, and the screen-touch requests that use it.
#include "controller_fixture.h"

#include <nlohmann/json.hpp>

namespace fwemu::test {
namespace {

using nlohmann::json;

// Display 1: 800 by 600 pixels at the desktop origin.
constexpr ScreenArea kDisplay{0, 0, 800, 600};

struct PanelCase {
  const char* what;
  PanelMount panel;
  ScreenArea display;
  double x, y;
  RawPoint raw;
};

// Pixels 0 to 799 span raw 0 to 4095. So 100 × 4095 / 799 = 512.5 rounds to 513, and 300 × 4095 /
// 599 = 2050.9 rounds to 2051. With offset 100 and scale 0.5, pixel 799 gives 100 + 2047.5, which
// rounds to 2148.
TEST(PanelPoint, MapsDesktopPixelsToRawCoordinates) {
  const PanelCase cases[] = {
      {"origin", {}, kDisplay, 0, 0, {0, 0}},
      {"last pixel is full scale", {}, kDisplay, 799, 599, {4095, 4095}},
      {"rounded to the nearest unit", {}, kDisplay, 100, 300, {513, 2051}},
      {"display off the origin", {.display = 2}, {800, 0, 1024, 768}, 800, 0, {0, 0}},
      {"display off the origin, far corner", {.display = 2}, {800, 0, 1024, 768}, 1823, 767, {4095, 4095}},
      {"fractional pixel", {}, kDisplay, 399.5, 0, {2048, 0}},
      {"turned 90: top-right is the panel's origin", {.rotation = 1}, kDisplay, 799, 0, {0, 0}},
      {"turned 90: top-left", {.rotation = 1}, kDisplay, 0, 0, {0, 4095}},
      {"turned 180", {.rotation = 2}, kDisplay, 0, 0, {4095, 4095}},
      {"turned 270: top-left", {.rotation = 3}, kDisplay, 0, 0, {4095, 0}},
      {"turned 270: bottom-left is the origin", {.rotation = 3}, kDisplay, 0, 599, {0, 0}},
      {"offset and half scale", {.x_offset = 100, .x_scale = 0.5}, kDisplay, 799, 0, {2148, 0}},
      {"mirrored y axis", {.y_offset = 4095, .y_scale = -1}, kDisplay, 0, 599, {0, 0}},
      {"mirrored y axis, top", {.y_offset = 4095, .y_scale = -1}, kDisplay, 0, 0, {0, 4095}},
  };
  for (const auto& c : cases) {
    // panel_point returns either a raw point or an error text, which is shown on failure.
    const PanelHit hit = panel_point(c.panel, c.display, c.x, c.y);
    ASSERT_TRUE(hit.raw.has_value()) << c.what << ": " << hit.error;
    EXPECT_EQ(hit.raw->x, c.raw.x) << c.what;
    EXPECT_EQ(hit.raw->y, c.raw.y) << c.what;
  }
}

// x 800 is one past display 1's last pixel, and y 599.5 lies beyond its last row. With x_offset
// 100, pixel 799 maps to 4195, past the panel's 4095.
TEST(PanelPoint, RefusesPointsOffTheDisplayOrOffThePanel) {
  EXPECT_NE(panel_point({}, kDisplay, 800, 0).error.find("not on display 1"), std::string::npos);
  EXPECT_FALSE(panel_point({}, kDisplay, -1, 0).raw);
  EXPECT_FALSE(panel_point({}, kDisplay, 0, 599.5).raw);
  // The point is on display 1, while the panel is mounted on display 2.
  EXPECT_FALSE(panel_point({.display = 2}, {800, 0, 1024, 768}, 10, 10).raw) << "on another display";
  const PanelHit off = panel_point({.x_offset = 100}, kDisplay, 799, 0);
  EXPECT_FALSE(off.raw);
  EXPECT_NE(off.error.find("off the panel"), std::string::npos) << off.error;
}

TEST(PanelDescription, ReadsChecksAndKeepsThePanel) {
  const auto d = parse_description(
      R"({"controllers":[{"name":"USB_DEVICE0","panel":{"display":2,"x_offset":-40,"y_offset":12.5,
          "x_scale":0.9,"y_scale":-1,"rotation":3}}]})");
  // The fields are in the order display, x_offset, y_offset, x_scale, y_scale, rotation, and hold
  // the values given in the JSON above.
  const PanelMount expected{2, -40, 12.5, 0.9, -1, 3};
  EXPECT_EQ(d.controllers.at(0).panel, expected);
  EXPECT_EQ(parse_description(to_json(d)).controllers.at(0).panel, expected) << "kept through to_json";
  EXPECT_EQ(parse_description(R"({"controllers":[{"name":"USB_DEVICE0"}]})").controllers.at(0).panel, PanelMount{});

  // The refused texts are: panel not an object, display 0, rotation 4, a zero x_scale, y_offset
  // 5000, a string offset and a misspelled field.
  const std::vector<std::string> bad{
      R"({"controllers":[{"name":"USB_DEVICE0","panel":[]}]})",
      R"({"controllers":[{"name":"USB_DEVICE0","panel":{"display":0}}]})",
      R"({"controllers":[{"name":"USB_DEVICE0","panel":{"rotation":4}}]})",
      R"({"controllers":[{"name":"USB_DEVICE0","panel":{"x_scale":0}}]})",
      R"({"controllers":[{"name":"USB_DEVICE0","panel":{"y_offset":5000}}]})",
      R"({"controllers":[{"name":"USB_DEVICE0","panel":{"x_offset":"3"}}]})",
      R"({"controllers":[{"name":"USB_DEVICE0","panel":{"x_ofset":3}}]})",
  };
  for (const auto& text : bad) EXPECT_THROW(parse_description(text), DescriptionError) << text;
}

class ScreenTouchTest : public ControllerTest {
 protected:
  // Sends the request as JSON text with the test clock and the given display lookup, and parses
  // the answer.
  json request(const json& r, const DisplayLookup& displays) {
    return json::parse(handle_control_request(controller(), r.dump(), now_, displays));
  }
  // Displays 1 and 2 side by side; any other number has no display.
  static std::optional<ScreenArea> two_displays(int n) {
    if (n == 1) return kDisplay;
    if (n == 2) return ScreenArea{800, 0, 1024, 768};
    return std::nullopt;
  }
};

// Display 2's first pixel, with the panel turned 180, gives raw 4095,4095. A tap queues a down
// report and then an up report there.
TEST_F(ScreenTouchTest, ScreenTapReportsTheRawPointOfThePanel) {
  ControllerDescription d = usb_controller();
  d.panel = {.display = 2, .rotation = 2};
  restart(d);
  const json a = request({{"cmd", "screen_tap"}, {"x", 800}, {"y", 0}}, two_displays);
  ASSERT_EQ(a["ok"], true) << a;
  EXPECT_EQ(a["raw_x"], 4095);
  EXPECT_EQ(a["raw_y"], 4095);
  EXPECT_EQ(a["reported"], true);
  const auto down = touch_report(4095, 4095, true), up = touch_report(4095, 4095, false);
  Bytes expected(down.begin(), down.end());
  expected.insert(expected.end(), up.begin(), up.end());
  EXPECT_EQ(controller().take_due(now_), expected);

  // Display 2's far corner turned 180 gives raw 0,0. screen_touch with down true queues only a
  // down report and leaves the pen down.
  const json held = request({{"cmd", "screen_touch"}, {"x", 1823}, {"y", 767}, {"down", true}}, two_displays);
  ASSERT_EQ(held["ok"], true) << held;
  EXPECT_TRUE(controller().pen_down());
  const auto report = touch_report(0, 0, true);
  EXPECT_EQ(controller().take_due(now_), Bytes(report.begin(), report.end()));
}

TEST_F(ScreenTouchTest, RefusedScreenTouchesReportNothing) {
  // The expected errors are substrings: a point on no display, x given as a string, x missing, and
  // down given as a number.
  const std::vector<std::pair<json, std::string>> cases{
      {{{"cmd", "screen_tap"}, {"x", 900}, {"y", 10}}, "not on display 1"},
      {{{"cmd", "screen_tap"}, {"x", "1"}, {"y", 10}}, "\"x\""},
      {{{"cmd", "screen_tap"}, {"y", 10}}, "\"x\""},
      {{{"cmd", "screen_touch"}, {"x", 1}, {"y", 1}, {"down", 1}}, "\"down\""},
  };
  for (const auto& [r, error] : cases) {
    const json a = request(r, two_displays);
    EXPECT_EQ(a["ok"], false) << r;
    EXPECT_NE(a.value("error", "").find(error), std::string::npos) << a;
  }
  // A lookup that finds no display must name the missing one.
  const json none = request({{"cmd", "screen_tap"}, {"x", 1}, {"y", 1}}, [](int) { return std::optional<ScreenArea>{}; });
  EXPECT_NE(none.value("error", "").find("no display 1"), std::string::npos) << none;
  // None of the refused requests queued any bytes.
  EXPECT_FALSE(controller().next_due().has_value());

  // MI turns reporting off, so a later tap still succeeds but queues nothing.
  exchange("MI");
  const json quiet = request({{"cmd", "screen_tap"}, {"x", 1}, {"y", 1}}, two_displays);
  EXPECT_EQ(quiet["ok"], true);
  EXPECT_EQ(quiet["reported"], false) << "touch reporting is off after MI";
  EXPECT_FALSE(controller().next_due().has_value());
}

}  // namespace
}  // namespace fwemu::test
