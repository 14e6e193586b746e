// "desktop": "x11": the host's displays are the X server's RandR monitors.
#include <gtest/gtest.h>

#include <kelapi/kelapi.h>

#include "kelc/host.h"
#include "test_machine.h"
#include "x_server.h"

namespace desktop::test {
namespace {

TEST(X11Desktop, TheLibraryListsTheServersMonitor) {
  SKIP_WITHOUT_XVFB();
  Xvfb xvfb(1600, 900);
  kelc::test::TestMachine machine(R"({"desktop": "x11", "controllers": [{"name": "USB_DEVICE0"}]})");
  // A layout in the registry is not what counts any more.
  const kelc::DisplayRect registry_layout[] = {{0, 0, 1024, 768, true}, {1024, 0, 1024, 768, false}};
  ASSERT_TRUE(kelc::set_display_layout(registry_layout));

  ASSERT_EQ(GetExistControllers(), 1);
  EXPECT_EQ(GetExistDisplays(), 1);
  RECT area{};
  ASSERT_EQ(GetDisplayArea("DISPLAY1", &area), 1);
  EXPECT_EQ(area.left, 0);
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.right, 1600);
  EXPECT_EQ(area.bottom, 900);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1600);
}

}  // namespace
}  // namespace desktop::test
