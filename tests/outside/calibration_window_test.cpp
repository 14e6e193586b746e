// The calibration target screen driven in this process: the mouse clicks
// the targets it shows, each click taps the emulated panel, the device
// manager captures the raw points, the library stores them, and the
// controller ends up holding the raw points of the targets.
#include <gtest/gtest.h>

#include <kelc/host.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <map>
#include <memory>
#include <tuple>
#include <variant>

#include <kelapi/binding.h>
#include <protocol/connection.h>

#include "calibration_run.h"
#include "calibration_window.h"
#include "outside_machine.h"
#include "parameter_access.h"

namespace outside::test {
namespace {

using nlohmann::json;

std::unique_ptr<CalibrationRun> open_run(const std::string& controller, RunKind kind) {
  // open gives either a run or the reason it could not start. On a reason the test fails and null
  // is returned, so callers must check the window.
  auto opened = CalibrationRun::open(controller, kind);
  if (auto* why = std::get_if<std::string>(&opened)) {
    ADD_FAILURE() << *why;
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<CalibrationRun>>(opened));
}

// The window as the program shows it: covering the screen of its display.
std::unique_ptr<CalibrationWindow> show_window(std::unique_ptr<CalibrationRun> run) {
  // The window takes the run over.
  auto window = std::make_unique<CalibrationWindow>(std::move(run), "calibration", "test");
  window->setGeometry(QGuiApplication::primaryScreen()->geometry());
  window->show();
  // Waits until the window is shown, so the clicks that follow reach it.
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  return window;
}

// A run kind and a panel mount. The mount goes to both the emulated machine and expected_raw; what
// names the case in failure messages.
struct MountCase {
  const char* what;
  RunKind kind;
  json panel;
};

class CalibrationByClicks : public ::testing::TestWithParam<MountCase> {};

TEST_P(CalibrationByClicks, StoresTheRawPointsOfTheTargets) {
  const MountCase& c = GetParam();
  kelc::test::TestMachine machine(machine_with_panel(c.panel));
  // Only the primary display, so the targets lie on it from desktop point 0,0.
  set_displays();
  auto window = show_window(open_run("USB_DEVICE0", c.kind));
  ASSERT_TRUE(window);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();

  std::vector<std::pair<int, QPointF>> targets;  // slot, desktop point
  for (int i = 0; i < point_count(c.kind); ++i) {
    ASSERT_EQ(window->run().current_index(), i);
    // The prompt counts targets from 1, while current_index counts from 0.
    EXPECT_EQ(window->prompt(), QStringLiteral("Touch the target %1 of %2").arg(i + 1).arg(point_count(c.kind)));
    const QPointF target = window->current_target();
    targets.emplace_back(window->run().current_slot(), target);
    // The desktop target is turned into a point within the window before it is clicked.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, window->window_point(target).toPoint());
    // The click's tap is taken at once: the next target is up, or the run is over.
    ASSERT_TRUE(window->run().current_index() == i + 1 || window->run().finished())
        << "target " << i + 1 << ": " << window->notice().toStdString();
  }
  // A stored run ends the window with code 0.
  ASSERT_EQ(window->run().phase(), CalibrationRun::Phase::Stored) << window->run().error();
  EXPECT_EQ(window->exit_code(), 0);
  EXPECT_EQ(window->prompt(), QStringLiteral("Calibration stored."));

  const std::vector<int> words = eeprom_words(machine);
  std::map<int, RawPair> expected;
  for (const auto& [slot, target] : targets)
    expected[slot] = expected_raw(c.panel, QPointF(0, 0), screen.width(), screen.height(), target);
  if (c.kind == RunKind::FivePoint) {
    // The library fills the edge midpoints from the corners around them.
    for (const auto& [slot, a, b] : {std::tuple{3, 2, 4}, {5, 4, 6}, {7, 6, 8}, {1, 8, 2}})
      expected[slot] = {(expected[a].x + expected[b].x) / 2, (expected[a].y + expected[b].y) / 2};
  }
  kelapi::bound::GetExistControllers();
  // A connection of its own to the controller, after the list is refreshed, to read parameters
  // outside the library.
  kelc::protocol::Connection connection("USB_DEVICE0");
  kelc::protocol::Channel channel(connection.handle());
  for (const auto& [slot, raw] : expected) {
    const RawPair stored = stored_slot(words, slot);
    EXPECT_NEAR(stored.x, raw.x, 1) << c.what << ", slot " << slot;
    EXPECT_NEAR(stored.y, raw.y, 1) << c.what << ", slot " << slot;
    // The controller answers its working calibration parameters with the same words.
    for (int axis = 0; axis < 2; ++axis) {
      // Slot s has its x word at 0x10 + 2s and its y word right after it. Slot 0 uses 0x10 and
      // 0x11; slot 8 uses 0x20 and 0x21.
      const auto word = read_parameter(channel, static_cast<uint8_t>(0x10 + 2 * slot + axis));
      ASSERT_TRUE(word) << "slot " << slot;
      EXPECT_EQ(word->high * 256 + word->low, axis == 0 ? stored.x : stored.y) << "slot " << slot;
    }
  }
  // Checks that the controller is reporting touches again after the run.
  EXPECT_EQ(machine.control("USB_DEVICE0", {{"cmd", "status"}})["reporting"], true)
      << "the controller reports touches again after the run";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CalibrationByClicks,
    ::testing::Values(MountCase{"3 points, panel covering the display", RunKind::ThreePoint, json::object()},
                      MountCase{"3 points, panel turned 270", RunKind::ThreePoint, json{{"rotation", 3}}},
                      MountCase{"5 points, panel offset and scaled", RunKind::FivePoint,
                                json{{"x_offset", 120}, {"y_offset", 80}, {"x_scale", 0.9}, {"y_scale", 0.92}}},
                      MountCase{"9 points, panel turned 90 and scaled", RunKind::NinePoint,
                                json{{"rotation", 1}, {"x_scale", 0.95}, {"x_offset", 100}, {"y_scale", -0.97},
                                     {"y_offset", 4000}}}),
    [](const auto& param_info) { return "case" + std::to_string(param_info.index); });

TEST(CalibrationWindow, TargetsGoRoundTheDisplayInTheLibrarysSlotOrder) {
  kelc::test::TestMachine machine(machine_with_panel());
  set_displays();
  auto window = show_window(open_run("USB_DEVICE0", RunKind::NinePoint));
  ASSERT_TRUE(window);
  const QRect s = QGuiApplication::primaryScreen()->geometry();
  // Integer divisions before the conversion to double: on a width of 1024, l, m and r are 128, 512
  // and 896.
  const double l = s.width() / 8, m = s.width() / 2, r = s.width() * 7 / 8;
  const double t = s.height() / 8, c = s.height() / 2, b = s.height() * 7 / 8;
  // Centre, then clockwise from the top middle round the edges, ending at the top left.
  const QPointF order[] = {{m, c}, {m, t}, {r, t}, {r, c}, {r, b}, {m, b}, {l, b}, {l, c}, {l, t}};
  for (const QPointF& expected : order) {
    EXPECT_EQ(window->current_target(), expected) << "target " << window->run().current_index() + 1;
    // A tap from outside the window (kelc, a test) counts as well as a click.
    const QPointF target = window->current_target();
    ASSERT_EQ(machine.control("USB_DEVICE0", {{"cmd", "screen_tap"}, {"x", target.x()}, {"y", target.y()}})["ok"], true);
    const int index = window->run().current_index();
    // The tap reaches the run through the controller, not through the window, so the test waits up
    // to 5000 ms for the run to move on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->run().current_index() != index || window->run().finished(); }, 5000));
  }
  EXPECT_EQ(window->run().phase(), CalibrationRun::Phase::Stored);
}

TEST(CalibrationWindow, EscapeCancelsAndStoresNothing) {
  kelc::test::TestMachine machine(machine_with_panel());
  set_displays();
  // Taken before the run opens, so anything the run stores would show.
  const std::vector<int> before = eeprom_words(machine);
  machine.clear_frames("USB_DEVICE0");
  auto window = show_window(open_run("USB_DEVICE0", RunKind::FivePoint));
  ASSERT_TRUE(window);

  QTest::mouseClick(window.get(), Qt::LeftButton, {}, window->window_point(window->current_target()).toPoint());
  ASSERT_EQ(window->run().current_index(), 1);
  // A click beside the target is no touch.
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(window->run().current_index(), 1);
  EXPECT_EQ(window->notice(), QStringLiteral("Click the centre of the target."));

  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_EQ(window->run().phase(), CalibrationRun::Phase::Cancelled);
  // A cancelled run ends the window with code 1.
  EXPECT_EQ(window->exit_code(), 1);
  EXPECT_EQ(window->prompt(), QStringLiteral("Calibration cancelled: nothing was stored."));
  // Later touches change nothing either.
  machine.control("USB_DEVICE0", {{"cmd", "screen_tap"}, {"x", 10}, {"y", 10}});
  // Gives the tap time to arrive before the words and frames are checked.
  QTest::qWait(120);
  EXPECT_EQ(eeprom_words(machine), before);
  EXPECT_EQ(frames_received(machine, "USB_DEVICE0", "SP"), 0);
  // Neither SP nor PL frames reached the controller.
  EXPECT_EQ(frames_received(machine, "USB_DEVICE0", "PL"), 0);
}

TEST(CalibrationWindow, ControllerThatIsNotAttachedIsRefusedClearly) {
  kelc::test::TestMachine machine(machine_with_panel());
  // A controller that is not attached gives a reason string, not a run, and the reason names the
  // controller.
  auto opened = CalibrationRun::open("USB_DEVICE7", RunKind::ThreePoint);
  const auto* why = std::get_if<std::string>(&opened);
  ASSERT_NE(why, nullptr);
  EXPECT_NE(why->find("USB_DEVICE7"), std::string::npos) << *why;
}

}  // namespace
}  // namespace outside::test
