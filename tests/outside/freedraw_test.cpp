// The free-drawing test window, its display argument, and how the outside
// programs honour the window style their starter asked for.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "display_argument.h"
#include "drawing_surface.h"
#include "freedraw_window.h"
#include "launched_program.h"
#include "window_start.h"

namespace outside::test {
namespace {

// Presses at the first point, sends each later point as a move with the left button held, then
// releases at the last point, so one call is one press and one release; the list must hold at
// least one point, because the first is dereferenced before any check.
void drag(QWidget* surface, std::initializer_list<QPoint> path) {
  auto it = path.begin();
  QTest::mousePress(surface, Qt::LeftButton, {}, *it);
  for (++it; it != path.end(); ++it) {
    // The move's buttons field carries the held left button; the hover check in the first test
    // sends the same kind of move with no buttons and expects nothing drawn.
    QMouseEvent move(QEvent::MouseMove, QPointF(*it), surface->mapToGlobal(QPointF(*it)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &move);
  }
  QTest::mouseRelease(surface, Qt::LeftButton, {}, *(path.end() - 1));
}

class FreedrawTest : public ::testing::Test {
 protected:
  // The window is sized, shown and waited on until exposed, so pixel reads and clicks land on a
  // laid-out surface; the ASSERT stops the test before its body if exposure never comes.
  void SetUp() override {
    window.resize(640, 480);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Reads one pixel of the surface's drawing, for comparison with DrawingSurface::ink() and
  // paper().
  QColor at(int x, int y) { return window.surface().drawing().pixelColor(x, y); }

  FreedrawWindow window;
};

TEST_F(FreedrawTest, DraggingDrawsALineAlongTheWayAndClearWipesIt) {
  // The four points make two segments, right along y=60 and then down along x=200, in one press
  // and release, so one stroke; (80,60), (160,60) and (200,100) lie between the given points,
  // which shows the gaps between move events are filled in.
  drag(&window.surface(), {{40, 60}, {120, 60}, {200, 60}, {200, 140}});
  EXPECT_EQ(window.surface().strokes(), 1);
  for (const QPoint p : {QPoint(40, 60), QPoint(80, 60), QPoint(160, 60), QPoint(200, 100)})
    EXPECT_EQ(at(p.x(), p.y()), DrawingSurface::ink()) << p.x() << "," << p.y();
  // (120,120) lies inside the corner the two segments make, on neither of them.
  EXPECT_EQ(at(120, 120), DrawingSurface::paper()) << "nothing off the path";

  // A move without the button held draws nothing.
  QMouseEvent hover(QEvent::MouseMove, QPointF(300, 300), QPointF(300, 300), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window.surface(), &hover);
  EXPECT_EQ(at(300, 300), DrawingSurface::paper());

  // Clear resets both the pixels and the stroke count but, unlike Exit in the next test, leaves
  // the window shown.
  QTest::mouseClick(window.findChild<QPushButton*>("Clear"), Qt::LeftButton);
  EXPECT_EQ(at(80, 60), DrawingSurface::paper());
  EXPECT_EQ(window.surface().strokes(), 0);
  EXPECT_TRUE(window.isVisible());
}

// The window is shown again between the two checks, so the Escape check starts from a visible
// window.
TEST_F(FreedrawTest, ExitButtonAndEscapeEndTheTest) {
  QTest::mouseClick(window.findChild<QPushButton*>("Exit"), Qt::LeftButton);
  EXPECT_FALSE(window.isVisible());
  window.show();
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
}

// "-N" with N from 1 to 255 gives N-1, and no argument gives 0; "-0", a missing dash, a non-digit,
// 256, a bare dash, two arguments and trailing letters each give an error string instead of an
// int.
TEST(FreedrawArgument, IsTheDisplayNumberPlusOne) {
  using Args = std::vector<std::string>;
  const std::pair<Args, int> good[] = {{{}, 0}, {{"-1"}, 0}, {{"-2"}, 1}, {{"-10"}, 9}, {{"-255"}, 254}};
  for (const auto& [args, number] : good) {
    const auto result = display_number_argument(args);
    ASSERT_TRUE(std::holds_alternative<int>(result)) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(std::get<int>(result), number);
  }
  for (const Args& args : {Args{"-0"}, Args{"3"}, Args{"-x"}, Args{"-256"}, Args{"-"}, Args{"-1", "-2"}, Args{"-1x"}})
    EXPECT_TRUE(std::holds_alternative<std::string>(display_number_argument(args))) << args[0];
}

TEST(FreedrawProgram, RefusesABadArgument) {
  // A refused argument ends the program with exit code 2; temp_directory_path only serves as a
  // working directory.
  EXPECT_EQ(run_to_end("FreeDraw.exe -x", std::filesystem::temp_directory_path()), 2);
}

// No code or 1 gives a normal activated start, 0 hidden, 2 minimized, 3 maximized, 4 normal and 7
// minimized without activation, and an unknown 42 falls back to normal activated; KELC_SHOW_WINDOW
// must be a whole integer, so "3x" and an unset variable both give nullopt.
TEST(WindowStart, FollowsTheStartersShowCode) {
  struct Case {
    std::optional<int> code;
    WindowStart start;
  };
  const Case cases[] = {
      {std::nullopt, {ShowStyle::Normal, true}},   {0, {ShowStyle::Hidden, false}},
      {1, {ShowStyle::Normal, true}},              {2, {ShowStyle::Minimized, true}},
      {3, {ShowStyle::Maximized, true}},           {4, {ShowStyle::Normal, false}},
      {7, {ShowStyle::Minimized, false}},          {42, {ShowStyle::Normal, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(window_start_from(c.code), c.start) << c.code.value_or(-1);

  ::setenv("KELC_SHOW_WINDOW", "3", 1);
  EXPECT_EQ(show_window_code(), 3);
  ::setenv("KELC_SHOW_WINDOW", "3x", 1);
  EXPECT_EQ(show_window_code(), std::nullopt);
  ::unsetenv("KELC_SHOW_WINDOW");
  EXPECT_EQ(show_window_code(), std::nullopt);
}

TEST(WindowStart, ShowsTheWindowAsAsked) {
  {
    QWidget w;
    show_as_started(w, {ShowStyle::Maximized, true});
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
  }
  {
    QWidget w;
    show_as_started(w, {ShowStyle::Minimized, false});
    EXPECT_TRUE(w.windowState() & Qt::WindowMinimized);
    // A start without activation is carried out by setting WA_ShowWithoutActivating on the widget.
    EXPECT_TRUE(w.testAttribute(Qt::WA_ShowWithoutActivating));
  }
  {
    QWidget w;
    show_as_started(w, {ShowStyle::Hidden, false});
    EXPECT_FALSE(w.isVisible());
    // never_hidden turns a hidden start into one that shows, here with Qt::WindowFullScreen passed
    // as the extra window state.
    show_as_started(w, never_hidden({ShowStyle::Hidden, false}), Qt::WindowFullScreen);
    EXPECT_TRUE(w.isVisible());
  }
  {
    // A target screen stays full screen even when asked to maximise.
    QWidget w;
    show_as_started(w, {ShowStyle::Maximized, true}, Qt::WindowFullScreen);
    EXPECT_TRUE(w.windowState() & Qt::WindowFullScreen);
  }
}

}  // namespace
}  // namespace outside::test
