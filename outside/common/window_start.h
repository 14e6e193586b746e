// How the program that started us asked our window to appear: the host's
// CreateProcessA passes STARTUPINFO.wShowWindow on as KELC_SHOW_WINDOW.
#pragma once

#include <optional>

#include <Qt>

class QWidget;

namespace outside {

enum class ShowStyle { Hidden, Normal, Minimized, Maximized };

struct WindowStart {
  ShowStyle style = ShowStyle::Normal;
  bool activate = true;  // the window takes the focus
  bool operator==(const WindowStart&) const = default;
};

// The SW_* code of KELC_SHOW_WINDOW; nullopt when it is not set or not a number.
std::optional<int> show_window_code();

// SW_HIDE 0, SW_SHOWNORMAL 1, SW_SHOWMINIMIZED 2, SW_SHOWMAXIMIZED 3 and the
// other SW_* codes; no code or an unknown one shows the window normally.
WindowStart window_start_from(std::optional<int> code);

// A window that is the program's whole purpose cannot be hidden: a hidden
// request shows it normally, without taking the focus.
WindowStart never_hidden(WindowStart start);

// Shows the window as asked. `normal_look` is what "normal" means for this
// program (a target screen is full screen); a maximised request keeps a
// full-screen look, since a target screen must cover its whole display.
void show_as_started(QWidget& window, WindowStart start, Qt::WindowState normal_look = Qt::WindowNoState);

}  // namespace outside
