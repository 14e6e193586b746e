// Where a touch lands: the manager's copy of the controller's words, the
// calibration it applies, rotation, display areas and the X server's
// monitors as displays. No X server needed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "desktop_geometry.h"
#include "fwemu/panel.h"
#include "kelc/host.h"
#include "parameter_mirror.h"
#include "touch_mapping.h"

namespace nvtmgr {
namespace {

void send(ParameterMirror& words, const std::string& command) {
  std::string frame = "\x01" + command + "\r";
  words.observe_written(std::span(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()));
}

std::string sp(int address, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "SP%02X%04X", address, value);
  return text;
}

TEST(ParameterMirror, FollowsTheFirmwaresWorkingAndStoredSets) {
  ParameterMirror words(fwemu::factory_eeprom());
  const uint16_t factory_slot2_x = words.slot_x(2);
  send(words, sp(0x14, 0x0ABC));  // slot 2 x
  EXPECT_EQ(words.slot_x(2), 0x0ABC);
  send(words, "R");  // not stored yet: reloaded from the EEPROM
  EXPECT_EQ(words.slot_x(2), factory_slot2_x);
  send(words, sp(0x14, 0x0ABC));
  send(words, "PL");
  send(words, "R");
  EXPECT_EQ(words.slot_x(2), 0x0ABC);
  EXPECT_EQ(words.parameter(0x85), 0x0ABC);  // EEPROM word 5 = slot 2 x
  send(words, "RD");
  EXPECT_EQ(words.slot_x(2), factory_slot2_x);
}

TEST(ParameterMirror, ReadsHoldTimeAndDisplayNumberAndFramesInPieces) {
  ParameterMirror words(fwemu::factory_eeprom());
  const std::string frames = "\x01" + sp(0x02, 0x7D40) + "\r" + "\x01" + sp(0x9E, 0x2031) + "\r";
  for (const char c : frames) {
    const auto byte = static_cast<uint8_t>(c);
    words.observe_written(std::span(&byte, 1));
  }
  EXPECT_EQ(words.right_click_hold_ms(), 1000u);
  EXPECT_EQ(words.display_number(), 2);
  // A frame cut short by the next frame's start is not taken.
  const std::string cut = "\x01SP9E10\x01SP9E3000\r";
  words.observe_written(std::span(reinterpret_cast<const uint8_t*>(cut.data()), cut.size()));
  EXPECT_EQ(words.display_number(), 3);
}

// The three corner targets of a 3-point run (one eighth in from the edges),
// as the target screens place them, on a display.
PixelPoint corner_target(const PixelRect& d, int slot) {
  const int eighths_x = slot == 6 ? 1 : 7;
  const int eighths_y = slot == 2 ? 1 : 7;
  return {d.left + d.width * eighths_x / 8, d.top + d.height * eighths_y / 8};
}

// Calibrates the words as a 3-point run on a mounted panel would, with the
// raw points the panel reports at the targets.
void calibrate(ParameterMirror& words, const fwemu::PanelMount& panel, const PixelRect& d) {
  const fwemu::ScreenArea area{d.left, d.top, d.width, d.height};
  for (const int slot : {2, 4, 6}) {
    const PixelPoint t = corner_target(d, slot);
    const auto hit = fwemu::panel_point(panel, area, t.x, t.y);
    ASSERT_TRUE(hit.raw) << hit.error;
    send(words, sp(0x10 + 2 * slot, hit.raw->x));
    send(words, sp(0x11 + 2 * slot, hit.raw->y));
  }
}

TEST(TouchMapping, CalibratedPanelsLandWithinOnePixelOfTheTouch) {
  const PixelRect display{1280, 0, 1280, 1024};
  const fwemu::PanelMount panels[] = {
      {.display = 2},
      {.display = 2, .x_offset = 180, .y_offset = 3900, .x_scale = 0.9, .y_scale = -0.9},
      {.display = 2, .x_offset = 120, .y_offset = 90, .x_scale = 0.92, .y_scale = 0.95, .rotation = 1},
      {.display = 2, .x_offset = 4000, .y_offset = 60, .x_scale = -0.95, .y_scale = 0.96, .rotation = 3},
  };
  const fwemu::ScreenArea area{display.left, display.top, display.width, display.height};
  for (const auto& panel : panels) {
    ParameterMirror words(fwemu::factory_eeprom());
    calibrate(words, panel, display);
    for (const PixelPoint p : {PixelPoint{1300, 20}, PixelPoint{1920, 512}, PixelPoint{2540, 1000},
                               PixelPoint{1400, 900}}) {
      const auto hit = fwemu::panel_point(panel, area, p.x, p.y);
      ASSERT_TRUE(hit.raw) << hit.error;
      const PixelPoint landed = pixel_in(display, calibrated_fraction(words, hit.raw->x, hit.raw->y));
      EXPECT_NEAR(landed.x, p.x, 1) << "panel rotation " << panel.rotation << " at " << p.x << "," << p.y;
      EXPECT_NEAR(landed.y, p.y, 1) << "panel rotation " << panel.rotation << " at " << p.x << "," << p.y;
    }
  }
}

TEST(TouchMapping, CornersOnOneLineLeaveTheRawSpanOverTheDisplay) {
  ParameterMirror words(fwemu::factory_eeprom());
  for (const int slot : {2, 4, 6}) {
    send(words, sp(0x10 + 2 * slot, 100 * slot));
    send(words, sp(0x11 + 2 * slot, 100 * slot));
  }
  const DisplayFraction f = calibrated_fraction(words, 4095, 0);
  EXPECT_DOUBLE_EQ(f.u, 1.0);
  EXPECT_DOUBLE_EQ(f.v, 0.0);
}

// The library turns the ring of calibration slots by 2 * (4 - r) places for
// rotation r; turning the calibrated point back by r must undo that: the
// point the controller calibrates to slot k was touched at slot k - 2r.
TEST(TouchMapping, RotationUndoesTheLibrarysTurnOfTheSlots) {
  struct Place {
    double u, v;
  };
  const Place ring[8] = {{0.5, 0.125}, {0.875, 0.125}, {0.875, 0.5}, {0.875, 0.875},
                         {0.5, 0.875}, {0.125, 0.875}, {0.125, 0.5}, {0.125, 0.125}};  // slots 1..8
  for (int rotation = 0; rotation < 4; ++rotation) {
    for (int k = 1; k <= 8; ++k) {
      const int touched = ((k - 1 + 2 * (4 - rotation)) % 8) + 1;  // new slot k := old slot touched
      const Place at = ring[k - 1];
      const DisplayFraction back = rotated({at.u, at.v}, rotation);
      EXPECT_NEAR(back.u, ring[touched - 1].u, 1e-9) << "rotation " << rotation << " slot " << k;
      EXPECT_NEAR(back.v, ring[touched - 1].v, 1e-9) << "rotation " << rotation << " slot " << k;
    }
  }
}

TEST(TouchMapping, PointsStayInsideTheDisplay) {
  const PixelRect d{1280, 0, 1280, 1024};
  EXPECT_EQ(pixel_in(d, {-0.2, 1.3}), (PixelPoint{1280, 1023}));
  EXPECT_EQ(pixel_in(d, {0.5, 0.5}), (PixelPoint{1920, 512}));
}

TEST(DesktopGeometry, AreasTheLibrarySentComeBackInPixels) {
  // Display 2 of two 1280 x 1024 displays side by side, as the library sends it.
  EXPECT_EQ(desktop_pixels({65535, 0, 65535, 65535}, 1280, 1024), (PixelRect{1280, 0, 1280, 1024}));
  EXPECT_EQ(desktop_pixels({-65535, 0, 65535, 65535}, 1920, 1080), (PixelRect{-1920, 0, 1920, 1080}));
}

TEST(ServerDesktop, TwoMonitorsBecomeDisplaysWithThePrimaryAtTheOrigin) {
  // The primary monitor on the right: the left one lies at negative x.
  const auto desktop = kelc::desktop_from_monitors({{"HDMI-1", 1920, 0, 1280, 1024, true},
                                                    {"DP-1", 0, 0, 1920, 1080, false}});
  ASSERT_EQ(desktop.displays.size(), 2u);
  EXPECT_EQ(desktop.displays[0], (kelc::DisplayRect{-1920, 0, 1920, 1080, false}));
  EXPECT_EQ(desktop.displays[1], (kelc::DisplayRect{0, 0, 1280, 1024, true}));
  EXPECT_EQ(desktop.screen_origin_x, 1920);
  EXPECT_EQ(desktop.screen_origin_y, 0);
}

TEST(ServerDesktop, WithoutAPrimaryTheMonitorAtTheRootOriginIsOne) {
  const auto desktop = kelc::desktop_from_monitors({{"B", 1600, 0, 1600, 900, false},
                                                    {"A", 0, 0, 1600, 900, false}});
  ASSERT_EQ(desktop.displays.size(), 2u);
  EXPECT_EQ(desktop.displays[0], (kelc::DisplayRect{0, 0, 1600, 900, true}));
  EXPECT_EQ(desktop.displays[1], (kelc::DisplayRect{1600, 0, 1600, 900, false}));
  EXPECT_TRUE(kelc::desktop_from_monitors({}).displays.empty());
}

}  // namespace
}  // namespace nvtmgr
