// The display layout and the monitor functions that read it.
#include <gtest/gtest.h>
#include <kelc/host.h>

#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "fresh_root.h"

namespace kelc::test {
namespace {

using DisplaysTest = PlatformTest;

// What the callback saw for one monitor: the rectangle passed in and both sizes of monitor info.
struct SeenMonitor {
  RECT area;
  MONITORINFO plain;
  MONITORINFOEXA extended;
};

struct Enumeration {
  std::vector<SeenMonitor> seen;
  // The count of monitors after which collect returns FALSE.
  size_t stop_after = 100;
};

// Called once per monitor, with the Enumeration's address passed through LPARAM.
BOOL CALLBACK collect(HMONITOR monitor, HDC, LPRECT area, LPARAM data) {
  auto* enumeration = reinterpret_cast<Enumeration*>(data);
  SeenMonitor seen{};
  seen.area = *area;
  seen.plain.cbSize = sizeof seen.plain;
  // cbSize picks which layout GetMonitorInfoA fills; the extended size also asks for the device
  // name.
  seen.extended.cbSize = sizeof seen.extended;
  EXPECT_TRUE(GetMonitorInfoA(monitor, &seen.plain));
  EXPECT_TRUE(GetMonitorInfoA(monitor, reinterpret_cast<LPMONITORINFO>(&seen.extended)));
  enumeration->seen.push_back(seen);
  // FALSE stops the enumeration, so stop_after 2 ends it after the second monitor.
  return enumeration->seen.size() < enumeration->stop_after ? TRUE : FALSE;
}

std::vector<SeenMonitor> enumerate(size_t stop_after = 100) {
  Enumeration enumeration;
  enumeration.stop_after = stop_after;
  // Null DC and clip visit every monitor; the call still returns TRUE when collect stops it early.
  EXPECT_TRUE(EnumDisplayMonitors(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&enumeration)));
  return enumeration.seen;
}

bool same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(DisplaysTest, WithoutALayoutThereIsOneFullHdDisplay) {
  // Pins the two accepted sizes, whose neighbours the size test expects to be refused.
  static_assert(sizeof(MONITORINFO) == 40 && sizeof(MONITORINFOEXA) == 72);
  const auto seen = enumerate();
  ASSERT_EQ(seen.size(), 1u);
  // RECT is left, top, right, bottom.
  const RECT full{0, 0, 1920, 1080};
  EXPECT_TRUE(same(seen[0].area, full));
  EXPECT_TRUE(same(seen[0].plain.rcMonitor, full));
  EXPECT_EQ(seen[0].plain.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_STREQ(seen[0].extended.szDevice, "\\\\.\\DISPLAY1");
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
}

TEST_F(DisplaysTest, AStoredLayoutIsWhatEveryProcessEnumerates) {
  // The primary display is the origin; the others sit left of and beside it.
  const std::vector<DisplayRect> layout{{-1280, 0, 1280, 1024, false},
                                        {0, 0, 1600, 900, false},
                                        {1600, -200, 1024, 768, false}};
  std::string error;
  ASSERT_TRUE(set_display_layout(layout, &error)) << error;

  // Another process set it: this one reads it from the registry.
  const int child_checked = run_in_child([] {
    const auto seen = enumerate();
    if (seen.size() != 3) return 1;
    if (!same(seen[0].plain.rcMonitor, RECT{-1280, 0, 0, 1024})) return 2;
    if (!same(seen[1].plain.rcMonitor, RECT{0, 0, 1600, 900})) return 3;
    // Right and bottom are x plus width and y plus height: 1600 + 1024 = 2624 and -200 + 768 =
    // 568.
    if (!same(seen[2].plain.rcMonitor, RECT{1600, -200, 2624, 568})) return 4;
    if (seen[0].plain.dwFlags != 0 || seen[1].plain.dwFlags != MONITORINFOF_PRIMARY) return 5;
    if (std::strcmp(seen[2].extended.szDevice, "\\\\.\\DISPLAY3") != 0) return 6;
    if (!same(seen[2].extended.rcMonitor, seen[2].plain.rcMonitor)) return 7;
    return 0;
  });
  EXPECT_EQ(child_checked, 0);

  // The screen metrics give the primary display's size, 1600x900, not the span of all three.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1600);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 900);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 3);
  auto stored = display_layout();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_TRUE(stored[1].primary);

  // The callback ends the enumeration early.
  EXPECT_EQ(enumerate(2).size(), 2u);

  // A smaller layout replaces the whole of the larger one.
  ASSERT_TRUE(set_display_layout(std::vector<DisplayRect>{{0, 0, 800, 600, true}}));
  EXPECT_EQ(enumerate().size(), 1u);
}

TEST_F(DisplaysTest, InvalidLayoutsAreRefusedAndTheOldOneStays) {
  ASSERT_TRUE(set_display_layout(std::vector<DisplayRect>{{0, 0, 1024, 768, true}}));
  struct Case {
    const char* why;
    std::vector<DisplayRect> layout;
  };
  // Overlap: the first display ends at x 1024 and the second starts at 1000. Beyond the
  // coordinates: 2147483000 + 1000 exceeds the int range.
  const std::vector<Case> cases{
      {"no display", {}},
      {"zero width", {{0, 0, 0, 768, true}}},
      {"negative height", {{0, 0, 1024, -1, true}}},
      {"overlap", {{0, 0, 1024, 768, true}, {1000, 0, 800, 600, false}}},
      {"two primaries", {{0, 0, 1024, 768, true}, {1024, 0, 800, 600, true}}},
      {"primary away from the origin", {{10, 0, 1024, 768, true}}},
      {"nothing at the origin", {{10, 0, 1024, 768, false}}},
      {"beyond the coordinates", {{0, 0, 1024, 768, true}, {2147483000, 0, 1000, 10, false}}},
      {"seventeen displays", std::vector<DisplayRect>(17, DisplayRect{0, 0, 10, 10, false})},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.why);
    std::string error;
    EXPECT_FALSE(set_display_layout(test.layout, &error));
    EXPECT_FALSE(error.empty());
  }
  // After every refusal the 1024x768 layout from the start is still enumerated.
  const auto seen = enumerate();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(same(seen[0].area, RECT{0, 0, 1024, 768}));
}

TEST_F(DisplaysTest, MonitorInfoOfOtherSizesOrHandlesFails) {
  const auto seen = enumerate();
  ASSERT_EQ(seen.size(), 1u);
  HMONITOR monitor = nullptr;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR m, HDC, LPRECT, LPARAM data) -> BOOL {
        *reinterpret_cast<HMONITOR*>(data) = m;
        // Stores the first handle and stops.
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&monitor));
  // Only 40 and 72 are accepted; an empty szDevice shows nothing was written on refusal.
  for (DWORD size : {0u, 39u, 41u, 71u, 73u}) {
    SCOPED_TRACE(size);
    MONITORINFOEXA info{};
    info.cbSize = size;
    EXPECT_FALSE(GetMonitorInfoA(monitor, reinterpret_cast<LPMONITORINFO>(&info)));
    EXPECT_EQ(info.szDevice[0], '\0');
  }
  MONITORINFO info{};
  info.cbSize = sizeof info;
  EXPECT_FALSE(GetMonitorInfoA(nullptr, &info));
  // A handle one past a valid one must still be rejected.
  EXPECT_FALSE(GetMonitorInfoA(reinterpret_cast<HMONITOR>(reinterpret_cast<uintptr_t>(monitor) + 1),
                               &info));
}

TEST_F(DisplaysTest, ADamagedStoredLayoutFallsBackToTheDefault) {
  HKEY key = nullptr;
  // Writes straight to the key that holds the stored layout, one value per display.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\KelcHost\\Displays", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The third field is not a number.
  const char text[] = "0,0,wide,1080";
  ASSERT_EQ(RegSetValueExA(key, "DISPLAY1", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                           sizeof text),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // Capturing stderr keeps whatever display_layout prints about the bad value out of the output.
  testing::internal::CaptureStderr();
  const auto layout = display_layout();
  testing::internal::GetCapturedStderr();
  // The fallback is a 1920x1080 primary display at the origin.
  EXPECT_EQ(layout, (std::vector<DisplayRect>{{0, 0, 1920, 1080, true}}));
}

TEST_F(DisplaysTest, DisplayTextReadsBackWhatItWrites) {
  // Text is four comma-separated integers with an optional ",primary"; spaces after commas are
  // accepted.
  EXPECT_EQ(parse_display_rect("-1280, 0, 1280, 1024"), (DisplayRect{-1280, 0, 1280, 1024, false}));
  EXPECT_EQ(parse_display_rect("0,0,1920,1080,primary"), (DisplayRect{0, 0, 1920, 1080, true}));
  for (const char* bad : {"", "0,0,1920", "0,0,1920,1080,main", "0,0,1920,1080,primary,x",
                          "a,0,1,1", "0,0,99999999999,1"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(parse_display_rect(bad), std::nullopt);
  }
  const DisplayRect display{5, -7, 640, 480, true};
  EXPECT_EQ(parse_display_rect(display_rect_text(display)), display);
}

}  // namespace
}  // namespace kelc::test
