// cali_3p.exe and linear.exe started as the configuration utility starts
// them, on a controller mounted on the second display: the targets they
// publish are tapped on the emulated panel, and the exit code tells the end.
#include <gtest/gtest.h>

#include <kelapi/binding.h>
#include <kelc/host.h>

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "controller_display.h"
#include "launched_program.h"
#include "scoped_variable.h"
#include "outside_machine.h"

namespace outside::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A second display 1024 by 768 with its left edge at x 4000 on the desktop. The fields go left,
// top, width, height.
constexpr ExtraDisplay kSecond{4000, 0, 1024, 768};

// "cali_3p: touch target 2 of 3 at 4896,672 on DISPLAY2" -> 4896, 672.
std::optional<QPointF> target_of(const std::string& line) {
  // Reads the two numbers after " at ". It returns nothing if " at " is missing or both numbers
  // cannot be read. The leading space in the format matches the space found at that point.
  const size_t at = line.find(" at ");
  int x = 0, y = 0;
  if (at == std::string::npos || std::sscanf(line.c_str() + at, " at %d,%d", &x, &y) != 2) return std::nullopt;
  return QPointF(x, y);
}

// The controller's multi-monitor value, as the utility's display mapping sets it.
void assign_display(const std::string& controller, int display) {
  // The library's list is refreshed before the controller is opened by name.
  kelapi::bound::GetExistControllers();
  const int handle = kelapi::bound::OpenController(controller.c_str());
  // A failed assert here ends only this helper, not the test that called it.
  ASSERT_GE(handle, 0);
  EXPECT_EQ(kelapi::bound::SetMMInNewFormat(handle, static_cast<BYTE>(display)), 1);
  // The display number read back must be the one just set.
  EXPECT_EQ(kelapi::bound::GetDisplayNumber(handle), display);
  kelapi::bound::CloseController(handle);
}

class CalibrationProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // Adds the second display, then maps the controller to it as display 2, before each test.
    set_displays({kSecond});
    assign_display("USB_DEVICE0", 2);
  }
  std::filesystem::path work() const { return machine.root(); }

  // The panel description is given both to the emulated machine and to expected_raw, so both place
  // the panel the same way.
  const json panel{{"display", 2}};
  kelc::test::TestMachine machine{machine_with_panel(panel)};
};

TEST_F(CalibrationProgram, ThreePointRunOnTheControllersDisplayStoresAndEndsWithZero) {
  // The utility's spelling; the file is cali_3p.exe.
  LaunchedProgram program("Cali_3p.exe USB_DEVICE0", work());
  std::vector<std::pair<int, QPointF>> targets;
  // The three-point run fills the slots 2, 4 and 6 in this order. Each target is tapped at the
  // desktop point the program printed.
  for (int slot : {2, 4, 6}) {
    const auto line = program.wait_for_line("cali_3p: touch target", 30s);
    ASSERT_TRUE(line) << program.output();
    const auto target = target_of(*line);
    ASSERT_TRUE(target) << *line;
    EXPECT_NE(line->find("on DISPLAY2"), std::string::npos) << *line;
    targets.emplace_back(slot, *target);
    const json tap = machine.control("USB_DEVICE0", {{"cmd", "screen_tap"}, {"x", target->x()}, {"y", target->y()}});
    ASSERT_EQ(tap["ok"], true) << tap;
  }
  // The first target is the top-right one, an eighth in from the display's edges.
  EXPECT_EQ(targets[0].second, QPointF(kSecond.left + kSecond.width * 7 / 8, kSecond.height / 8));
  ASSERT_TRUE(program.wait_for_line("cali_3p: calibration stored", 30s)) << program.output();
  EXPECT_EQ(program.wait_for_exit(30s), 0);

  const std::vector<int> words = eeprom_words(machine);
  // Each slot must hold, within 1, the raw point the emulated panel gives for that target.
  for (const auto& [slot, target] : targets) {
    const RawPair raw = expected_raw(panel, QPointF(kSecond.left, kSecond.top), kSecond.width, kSecond.height, target);
    EXPECT_NEAR(stored_slot(words, slot).x, raw.x, 1) << "slot " << slot;
    EXPECT_NEAR(stored_slot(words, slot).y, raw.y, 1) << "slot " << slot;
  }
}

TEST_F(CalibrationProgram, LinearityRunStoresAllNineSlotsFromFivePoints) {
  // The -5 option asks for the five-point run. Its first target is the centre.
  LaunchedProgram program("linear.exe USB_DEVICE0 -5", work());
  std::optional<QPointF> centre;
  for (int i = 1; i <= 5; ++i) {
    const auto line = program.wait_for_line("linear: touch target " + std::to_string(i) + " of 5", 30s);
    ASSERT_TRUE(line) << program.output();
    const auto target = target_of(*line);
    ASSERT_TRUE(target);
    if (i == 1) centre = target;
    machine.control("USB_DEVICE0", {{"cmd", "screen_tap"}, {"x", target->x()}, {"y", target->y()}});
  }
  EXPECT_EQ(program.wait_for_exit(30s), 0) << program.output();
  const std::vector<int> words = eeprom_words(machine);
  // Slot 3 lies between the corners 2 (top right) and 4 (bottom right).
  EXPECT_EQ(stored_slot(words, 3).x, (stored_slot(words, 2).x + stored_slot(words, 4).x) / 2);
  EXPECT_EQ(stored_slot(words, 3).y, (stored_slot(words, 2).y + stored_slot(words, 4).y) / 2);
  // The centre target's raw point is stored in slot 0.
  const RawPair middle = expected_raw(panel, QPointF(kSecond.left, kSecond.top), kSecond.width, kSecond.height, *centre);
  EXPECT_NEAR(stored_slot(words, 0).x, middle.x, 1) << "the centre target";
  EXPECT_NEAR(stored_slot(words, 0).y, middle.y, 1) << "the centre target";
}

TEST_F(CalibrationProgram, DisplayNumbersNameTheLibrarysDisplays) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const DesktopRect primary{0, 0, screen.width(), screen.height()};
  const DesktopRect second{kSecond.left, kSecond.top, kSecond.width, kSecond.height};
  struct Case {
    int number;
    DesktopRect rect;
    const char* name;
    bool fell_back;
  };
  // Display numbers 0 and 1 both name the primary display. Number 2 names the added display. 7
  // names no display, so the primary one is returned with fell_back set.
  for (const Case& c : {Case{0, primary, "DISPLAY1", false}, Case{1, primary, "DISPLAY1", false},
                        Case{2, second, "DISPLAY2", false}, Case{7, primary, "DISPLAY1", true}}) {
    const auto d = display_of_number(c.number);
    ASSERT_TRUE(d) << c.number;
    EXPECT_EQ(d->rect, c.rect) << c.number;
    EXPECT_EQ(d->name, c.name) << c.number;
    EXPECT_EQ(d->fell_back, c.fell_back) << c.number;
  }
}

TEST_F(CalibrationProgram, BadCommandLinesAndMissingControllersEndWithTwo) {
  machine.clear_frames("USB_DEVICE0");
  // Each line is wrong or names a controller that is not attached: no -5 or -9, -7 for linear, no
  // controller or an extra -9 for cali_3p. Each must end with 2 before any parameter is written.
  for (const char* line : {"linear.exe USB_DEVICE0", "linear.exe USB_DEVICE0 -7", "cali_3p.exe",
                           "cali_3p.exe USB_DEVICE0 -9", "cali_3p.exe USB_DEVICE7", "linear.exe RS232_DEVICE5 -9"}) {
    EXPECT_EQ(run_to_end(line, work()), 2) << line;
  }
  EXPECT_EQ(frames_received(machine, "USB_DEVICE0", "SP"), 0);
}

// Without a display the window programs neither abort nor hide a usage
// error: the usage comes first, then one clear line about the display.
TEST_F(CalibrationProgram, WithoutADisplayUsageComesFirstThenOneClearLine) {
  machine.clear_frames("USB_DEVICE0");
  using kelc::test::ScopedVariable;
  // Both are unset, so only DISPLAY, set in each round below, decides whether there is a display.
  const ScopedVariable platform("QT_QPA_PLATFORM", nullptr);
  const ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
  struct Case {
    const char* line;
    int exit_code;
    std::string said;
  };
  // Two rounds: DISPLAY unset, and DISPLAY naming :97, which the test expects no display to
  // answer.
  for (const char* display : {static_cast<const char*>(nullptr), ":97"}) {
    const ScopedVariable x_display("DISPLAY", display);
    const std::string why = display == nullptr ? "(DISPLAY is not set)" : "(the display :97 does not answer)";
    // Usage errors end with 2 and their usage line comes first. Correct lines end with 1 and one
    // line about the display, which ends in a newline.
    const std::vector<Case> cases{
        {"cali_3p.exe", 2, "cali_3p: usage: cali_3p.exe CONTROLLER"},
        {"linear.exe USB_DEVICE0 -7", 2, "linear: usage: linear.exe CONTROLLER -5|-9"},
        {"freedraw.exe -x", 2, "freedraw: usage: freedraw.exe [-N]"},
        {"cali_3p.exe USB_DEVICE0", 1, "cali_3p: there is no display to show the window on " + why + "\n"},
        {"linear.exe USB_DEVICE0 -9", 1, "linear: there is no display to show the window on " + why + "\n"},
        {"freedraw.exe -1", 1, "freedraw: there is no display to show the window on " + why + "\n"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.line) + " with DISPLAY " + (display != nullptr ? display : "unset"));
      std::string said;
      EXPECT_EQ(run_to_end(c.line, work(), &said), c.exit_code);
      EXPECT_TRUE(said.starts_with(c.said)) << said;
      // No raw connection error may appear in the output.
      EXPECT_EQ(said.find("could not connect"), std::string::npos) << said;
    }
  }
  // No MI frame reached the controller: the message notes that no controller was opened.
  EXPECT_EQ(frames_received(machine, "USB_DEVICE0", "MI"), 0) << "no controller was opened";
}

}  // namespace
}  // namespace outside::test
