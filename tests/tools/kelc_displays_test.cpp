// kelc displays sets the layout that the host's monitor functions report.
#include "scratch_root.h"

#include "kelc/host.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kelc::test {
namespace {

using ::testing::HasSubstr;

// EnumDisplayMonitors callback: appends each monitor's device name and its left and right edges to
// the vector passed through data.
BOOL CALLBACK collect(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFOEXA info{};
  info.cbSize = sizeof(info);
  // A monitor whose info cannot be read is skipped and not listed.
  if (GetMonitorInfoA(monitor, reinterpret_cast<LPMONITORINFO>(&info)))
    reinterpret_cast<std::vector<std::string>*>(data)->push_back(
        std::string(info.szDevice) + " " + std::to_string(info.rcMonitor.left) + "," +
        std::to_string(info.rcMonitor.right));
  // TRUE keeps the enumeration going to the next monitor.
  return TRUE;
}

TEST(KelcDisplays, SetsTheLayoutTheMonitorFunctionsReport) {
  ScratchRoot root;
  // The second monitor sits left of the primary, from -1280 to 0, and kelc names it DISPLAY2.
  const auto set = root.kelc({"displays", "0,0,1920,1080,primary", "-1280,0,1280,1024"});
  ASSERT_EQ(set.exit_code, 0) << set.err;
  EXPECT_THAT(set.out, HasSubstr("\\\\.\\DISPLAY2"));

  // This must come before EnumDisplayMonitors, so that the monitor functions read this root's
  // layout.
  kelc::set_machine_root(root.path());
  std::vector<std::string> seen;
  ASSERT_TRUE(EnumDisplayMonitors(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&seen)));
  EXPECT_THAT(seen, ::testing::ElementsAre("\\\\.\\DISPLAY1 0,1920", "\\\\.\\DISPLAY2 -1280,0"));
}

TEST(KelcDisplays, RefusesABadLayoutAndKeepsTheOldOne) {
  ScratchRoot root;
  ASSERT_EQ(root.kelc({"displays", "0,0,1920,1080"}).exit_code, 0);
  // An overlapping layout is refused with exit 1 and a malformed one with exit 2. Either way, the
  // single-monitor layout set first stays.
  const auto overlap = root.kelc({"displays", "0,0,1920,1080", "100,100,800,600"});
  EXPECT_EQ(overlap.exit_code, 1);
  EXPECT_THAT(overlap.err, HasSubstr("layout refused"));
  const auto malformed = root.kelc({"displays", "wide"});
  EXPECT_EQ(malformed.exit_code, 2);
  const auto shown = root.kelc({"displays"});
  EXPECT_THAT(shown.out, HasSubstr("DISPLAY1  0,0,1920,1080"));
  EXPECT_THAT(shown.out, ::testing::Not(HasSubstr("DISPLAY2")));
}

}  // namespace
}  // namespace kelc::test
