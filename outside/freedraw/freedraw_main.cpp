// freedraw.exe -N: the free-drawing test on the controller's display,
// maximised unless the starter asked otherwise.
#include <QApplication>
#include <QScreen>

#include <cstdio>
#include <string>
#include <vector>

#include "controller_display.h"
#include "display_argument.h"
#include "freedraw_window.h"
#include "screen_placement.h"
#include "user_messages.h"
#include "window_start.h"

int main(int argc, char* argv[]) {
  // The arguments first: a usage error needs no screen.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto number = outside::display_number_argument(args);
  if (const auto* usage = std::get_if<std::string>(&number)) {
    outside::report_error("freedraw", *usage);
    // Exit code 2 marks bad arguments; 1 marks a missing display below.
    return 2;
  }
  if (const auto reason = outside::no_window_reason()) {
    outside::report_error("freedraw", *reason);
    return 1;
  }
  QApplication app(argc, argv);
  outside::FreedrawWindow window;
  QScreen* screen = QGuiApplication::primaryScreen();
  // std::get<int> cannot throw here because the usage-text case has already returned.
  if (const auto display = outside::display_of_number(std::get<int>(number))) {
    screen = outside::screen_for(display->rect, display->index);
  } else {
    std::fprintf(stderr, "freedraw: the Touch API library lists no display; drawing on the primary screen\n");
  }
  // Placement is skipped when no screen was found, leaving Qt's default position.
  if (screen != nullptr) {
    window.setScreen(screen);
    const QRect area = screen->availableGeometry();
    // Insets the available area by an eighth on each side: 1920x1040 at (0,0) becomes 1440x780 at
    // (240,130).
    window.setGeometry(area.adjusted(area.width() / 8, area.height() / 8, -area.width() / 8, -area.height() / 8));
  }
  const auto code = outside::show_window_code();
  // With no code the window opens maximised and activated; a given code passes through
  // never_hidden, so it cannot start hidden.
  const outside::WindowStart start = code ? outside::never_hidden(outside::window_start_from(code))
                                          : outside::WindowStart{outside::ShowStyle::Maximized, true};
  outside::show_as_started(window, start);
  return QApplication::exec();
}
