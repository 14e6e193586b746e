// kelc calibrate starts the target program as the utility does and waits
// until the run has ended; a tap on each target the program shows ends it.
#include "kelc_controller_machine.h"

#include "kelc/control_socket.h"

#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>

namespace kelc::test {
namespace {

using namespace std::chrono_literals;

TEST_F(KelcControllerMachine, CalibrateRunsTheTargetsAndWaitsForThem) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  BackgroundProgram run(program_path("kelc"),
                        {"calibrate", "USB_DEVICE0", "--points", "3", "--root", root.path().string()});
  const auto socket = kelc::control_socket_path(root.path(), "USB_DEVICE0");
  for (int target = 1; target <= 3; ++target) {
    const std::string shown = "cali_3p: touch target " + std::to_string(target) + " of 3 at ";
    ASSERT_TRUE(run.wait_for_output(shown, 30s)) << run.output();
    const std::string& out = run.output();
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + out.rfind(shown) + shown.size(), "%d,%d", &x, &y), 2) << out;
    const auto tap = nlohmann::json::parse(
        kelc::control_round_trip(socket, nlohmann::json{{"cmd", "screen_tap"}, {"x", x}, {"y", y}}.dump()));
    ASSERT_EQ(tap.at("ok"), true) << tap;
  }
  EXPECT_TRUE(run.wait_for_output("USB_DEVICE0 calibrated with 3 points\n", 30s)) << run.output();
  // The run stored the table: the controller received the calibration words.
  EXPECT_THAT(frames("USB_DEVICE0"), ::testing::Contains(::testing::StartsWith("USB_DEVICE0 rx 01 53 50 31 30")));
}

TEST_F(KelcControllerMachine, CalibrateRefusesAnotherPointCount) {
  const auto result = root.kelc({"calibrate", "USB_DEVICE0", "--points", "4"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_THAT(result.err, ::testing::HasSubstr("--points must be 3, 5 or 9, not \"4\""));
  const auto unknown = root.kelc({"calibrate", "USB_DEVICE5"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_TRUE(frames("USB_DEVICE0").empty());
}

}  // namespace
}  // namespace kelc::test
