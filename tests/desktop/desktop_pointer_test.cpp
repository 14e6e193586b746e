// Touches driving the X server's real pointer: a wide Xvfb screen carrying
// the machine's two displays side by side, a controller assigned to display
// 2 whose panel is mounted skewed, and the pointer and buttons read back
// from the server itself.
#include <gtest/gtest.h>

#include <kelapi/kelapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>

#include "fwemu/factory_eeprom.h"
#include "fwemu/panel.h"
#include "kelc/host.h"
#include "run_program.h"
#include "test_machine.h"
#include "x_server.h"

namespace desktop::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr int kScreenWidth = 2560;
constexpr int kScreenHeight = 1024;
const kelc::DisplayRect kDisplay1{0, 0, 1280, 1024, true};
const kelc::DisplayRect kDisplay2{1280, 0, 1280, 1024, false};
const char* const kController = "USB_DEVICE0";
constexpr auto kEventWait = 5s;

// Mounted on display 2, skewed: both axes shrunk, y running upwards.
const json kSkewedPanel = {{"display", 2}, {"x_offset", 180}, {"y_offset", 3900}, {"x_scale", 0.9}, {"y_scale", -0.9}};

fwemu::PanelMount skewed_panel() {
  return {.display = 2, .x_offset = 180, .y_offset = 3900, .x_scale = 0.9, .y_scale = -0.9};
}

// The EEPROM of a controller already calibrated for that panel (the corner
// slots hold what the panel reports at the targets) and assigned to display 2.
std::vector<int> calibrated_eeprom() {
  fwemu::EepromImage image = fwemu::factory_eeprom();
  const fwemu::ScreenArea area{kDisplay2.left, kDisplay2.top, kDisplay2.width, kDisplay2.height};
  for (const int slot : {2, 4, 6}) {
    const int x = area.left + area.width * (slot == 6 ? 1 : 7) / 8;
    const int y = area.top + area.height * (slot == 2 ? 1 : 7) / 8;
    const auto raw = fwemu::panel_point(skewed_panel(), area, x, y).raw.value();
    image[static_cast<size_t>(1 + 2 * slot)] = raw.x;
    image[static_cast<size_t>(2 + 2 * slot)] = raw.y;
  }
  image[fwemu::eeprom_word_index::kSensorType] = static_cast<uint16_t>(0x2000 | (image[30] & 0x0FFF));
  return {image.begin() + 1, image.end()};
}

std::string description(bool calibrated) {
  json controller = {{"name", kController}, {"panel", kSkewedPanel}};
  if (calibrated) controller["eeprom"] = calibrated_eeprom();
  return json{{"virtual_clock", false}, {"pointer", "x11"}, {"controllers", json::array({controller})}}.dump();
}

class DesktopPointer : public ::testing::Test {
 protected:
  void start(bool calibrated) {
    xvfb_ = std::make_unique<Xvfb>(kScreenWidth, kScreenHeight);
    probe_ = std::make_unique<XProbe>(xvfb_->display());
    machine_ = std::make_unique<kelc::test::TestMachine>(description(calibrated));
    const kelc::DisplayRect layout[] = {kDisplay1, kDisplay2};
    ASSERT_TRUE(kelc::set_display_layout(layout));
    ASSERT_EQ(GetExistControllers(), 1);
    // Sends the display areas to the manager, as the utility does at start.
    ASSERT_EQ(GetExistDisplays(), 2);
    handle_ = OpenController(kController);
    ASSERT_GE(handle_, 0);
  }

  void TearDown() override {
    if (handle_ >= 0) CloseController(handle_);
    machine_.reset();
  }

  json screen(const char* cmd, int x, int y, std::optional<bool> down = std::nullopt) {
    json request{{"cmd", cmd}, {"x", x}, {"y", y}};
    if (down) request["down"] = *down;
    const json answer = machine_->control(kController, request);
    EXPECT_TRUE(answer.value("ok", false)) << answer.dump();
    return answer;
  }

  // Taps the panel at a desktop point and returns where the server's pointer
  // is once the tap's click has ended.
  PointerState tap_and_read(int x, int y) {
    screen("screen_tap", x, y);
    EXPECT_TRUE(probe_->wait_for_button(1, false, kEventWait)) << "no click for the tap at " << x << "," << y;
    return probe_->pointer();
  }

  std::unique_ptr<Xvfb> xvfb_;
  std::unique_ptr<XProbe> probe_;
  std::unique_ptr<kelc::test::TestMachine> machine_;
  int handle_ = -1;
};

// The server's pointer within 2 px of where the panel was touched.
void expect_lands(const PointerState& p, int x, int y) {
  EXPECT_NEAR(p.x, x, 2) << "touched at " << x << "," << y << ", pointer at " << p.x << "," << p.y;
  EXPECT_NEAR(p.y, y, 2) << "touched at " << x << "," << y << ", pointer at " << p.x << "," << p.y;
}

struct Target {
  int number = 0, x = 0, y = 0;
};

std::optional<Target> next_target(kelc::test::BackgroundProgram& program, int number) {
  const std::string prefix = "touch target " + std::to_string(number) + " of 3 at ";
  if (!program.wait_for_output(prefix, 20s)) return std::nullopt;
  const std::string& out = program.output();
  static const std::regex line("touch target (\\d+) of 3 at (\\d+),(\\d+) on DISPLAY2");
  std::optional<Target> found;
  for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
    if (std::stoi((*it)[1]) == number) found = Target{number, std::stoi((*it)[2]), std::stoi((*it)[3])};
  return found;
}

void wait_for_end(kelc::test::BackgroundProgram& program) { program.wait_for_output("\x04(never printed)", 20s); }

#define SKIP_WITHOUT_TARGET_PROGRAMS()                                                 \
  do {                                                                                \
    if (!kTargetProgramsBuilt) GTEST_SKIP() << "built without the window programs (cali_3p.exe)"; \
  } while (false)

#ifdef KELC_HAVE_TARGET_PROGRAMS
constexpr bool kTargetProgramsBuilt = true;
#else
constexpr bool kTargetProgramsBuilt = false;
#endif

std::unique_ptr<kelc::test::BackgroundProgram> start_three_point_run() {
  // A real window on the X server, not the offscreen platform.
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  return std::make_unique<kelc::test::BackgroundProgram>(kelc::test::program_path("cali_3p.exe"),
                                                         std::vector<std::string>{kController});
}

TEST_F(DesktopPointer, ThreePointRunByClickingTargetsThenTapsLandWithinTwoPixels) {
  SKIP_WITHOUT_XVFB();
  SKIP_WITHOUT_TARGET_PROGRAMS();
  ASSERT_NO_FATAL_FAILURE(start(false));
  ASSERT_EQ(SetMMPartion(16, 2), 1);  // USB_DEVICE0 on display 2

  auto run = start_three_point_run();
  for (int n = 1; n <= 3; ++n) {
    const auto target = next_target(*run, n);
    ASSERT_TRUE(target) << "cali_3p.exe showed no target " << n << ":\n" << run->output();
    ASSERT_TRUE(probe_->wait_for_window_at(target->x, target->y, 20s)) << "no target window at the target";
    probe_->click(target->x, target->y);
  }
  ASSERT_TRUE(run->wait_for_output("calibration stored", 30s)) << run->output();
  wait_for_end(*run);

  for (const auto& [x, y] : {std::pair{1300, 30}, {1920, 512}, {2540, 1000}, {1500, 900}, {2400, 100}}) {
    const PointerState p = tap_and_read(x, y);
    expect_lands(p, x, y);
  }
}

TEST_F(DesktopPointer, ACancelledRunLeavesTheNextTouchToThePointer) {
  SKIP_WITHOUT_XVFB();
  SKIP_WITHOUT_TARGET_PROGRAMS();
  ASSERT_NO_FATAL_FAILURE(start(true));
  auto run = start_three_point_run();
  const auto target = next_target(*run, 1);
  ASSERT_TRUE(target) << run->output();
  ASSERT_TRUE(probe_->wait_for_window_at(target->x, target->y, 20s));
  probe_->press_escape();
  ASSERT_TRUE(run->wait_for_output("calibration cancelled", 20s)) << run->output();
  wait_for_end(*run);

  const PointerState p = tap_and_read(1920, 512);
  expect_lands(p, 1920, 512);
}

TEST_F(DesktopPointer, DeskTopModeHoldsTheLeftButtonWhileTheFingerIsDown) {
  SKIP_WITHOUT_XVFB();
  ASSERT_NO_FATAL_FAILURE(start(true));
  screen("screen_touch", 1600, 300, true);
  ASSERT_TRUE(probe_->wait_for_button(1, true, kEventWait));
  PointerState p = probe_->pointer();
  EXPECT_TRUE(p.left);
  expect_lands(p, 1600, 300);
  screen("screen_touch", 2000, 700, true);  // a drag
  screen("screen_touch", 2000, 700, false);
  ASSERT_TRUE(probe_->wait_for_button(1, false, kEventWait));
  p = probe_->pointer();
  EXPECT_FALSE(p.left);
  expect_lands(p, 2000, 700);
}

TEST_F(DesktopPointer, ButtonModeClicksWhereTheFingerCameDown) {
  SKIP_WITHOUT_XVFB();
  ASSERT_NO_FATAL_FAILURE(start(true));
  ASSERT_EQ(SetReportMode(handle_, 3), 1);
  screen("screen_touch", 1700, 400, true);
  ASSERT_TRUE(probe_->wait_for_button(1, false, kEventWait));  // clicked while the finger is still down
  PointerState p = probe_->pointer();
  EXPECT_FALSE(p.left);
  expect_lands(p, 1700, 400);
  screen("screen_touch", 2300, 800, true);  // moving the finger does not move the pointer
  screen("screen_touch", 2300, 800, false);
  screen("screen_tap", 1500, 200);
  ASSERT_TRUE(probe_->wait_for_button(1, false, kEventWait));
  p = probe_->pointer();
  expect_lands(p, 1500, 200);
}

TEST_F(DesktopPointer, HoldingStillGivesARightClickInstead) {
  SKIP_WITHOUT_XVFB();
  ASSERT_NO_FATAL_FAILURE(start(true));
  ASSERT_EQ(EnableRightClick(handle_, 1), 1);
  ASSERT_EQ(SetRightClickTime(handle_, 400), 1);
  screen("screen_touch", 1800, 600, true);
  const auto first = probe_->next_button_event(kEventWait);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->button, 3);
  EXPECT_TRUE(first->pressed);
  EXPECT_NEAR(first->x, 1800, 2);
  EXPECT_NEAR(first->y, 600, 2);
  ASSERT_TRUE(probe_->wait_for_button(3, false, kEventWait));
  screen("screen_touch", 1800, 600, false);
  // A quick tap stays a left click.
  screen("screen_tap", 1900, 650);
  const auto next = probe_->next_button_event(kEventWait);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->button, 1);
  EXPECT_TRUE(next->pressed);
}

TEST_F(DesktopPointer, RotationTurnsThePointWithinTheDisplay) {
  SKIP_WITHOUT_XVFB();
  ASSERT_NO_FATAL_FAILURE(start(true));
  ASSERT_EQ(SetRotation(handle_, 1), 1);
  // A point at (u, v) of the display lands at (v, 1 - u): a quarter turn back.
  const int u_px = 320, v_px = 256;  // a quarter of the way in on both axes
  const PointerState p = tap_and_read(kDisplay2.left + u_px, v_px);
  expect_lands(p, kDisplay2.left + kDisplay2.width * v_px / kDisplay2.height, kDisplay2.height - kDisplay2.height * u_px / kDisplay2.width);
}

TEST_F(DesktopPointer, DisabledTouchPanelGivesNoPointerInput) {
  SKIP_WITHOUT_XVFB();
  ASSERT_NO_FATAL_FAILURE(start(true));
  ASSERT_EQ(DisableTouchReport(handle_, 2), 1);
  screen("screen_tap", 1400, 100);
  ASSERT_EQ(DisableTouchReport(handle_, 0), 1);
  screen("screen_tap", 2200, 900);
  // Every button event that came belongs to the second tap.
  for (int seen = 0; seen < 2; ++seen) {
    const auto event = probe_->next_button_event(kEventWait);
    ASSERT_TRUE(event);
    EXPECT_NEAR(event->x, 2200, 2);
    EXPECT_NEAR(event->y, 900, 2);
  }
}

TEST_F(DesktopPointer, ASecondTapCloseByLandsOnTheFirstForADoubleClick) {
  SKIP_WITHOUT_XVFB();
  ASSERT_NO_FATAL_FAILURE(start(true));
  ASSERT_EQ(SetDoubleClickArea(handle_, 1), 1);   // 10 x 10 pixels
  ASSERT_EQ(SetDoubleClickSpeed(handle_, 10), 1);  // 1000 ms
  const PointerState first = tap_and_read(1600, 300);
  EXPECT_NEAR(first.x, 1600, 2);
  const PointerState second = tap_and_read(1604, 303);
  EXPECT_EQ(second.x, first.x);
  EXPECT_EQ(second.y, first.y);
  // Outside the area it is a tap of its own.
  const PointerState third = tap_and_read(1640, 303);
  EXPECT_NEAR(third.x, 1640, 2);
}

TEST_F(DesktopPointer, ALiftWithheldFromThePointerStillReleasesItsButton) {
  SKIP_WITHOUT_XVFB();
  ASSERT_NO_FATAL_FAILURE(start(true));
  screen("screen_touch", 1600, 300, true);
  ASSERT_TRUE(probe_->wait_for_button(1, true, kEventWait));
  ASSERT_EQ(DisableTouchReport(handle_, 2), 1);
  screen("screen_touch", 1600, 300, false);
  ASSERT_TRUE(probe_->wait_for_button(1, false, kEventWait)) << "the left button stayed held";
  EXPECT_FALSE(probe_->pointer().left);
}

}  // namespace
}  // namespace desktop::test
