// kelc-message-box: the message box of a windowless program. The host starts
// it, once it knows there is a desktop, with the caption, the MessageBoxA
// type and the text, and takes its exit status as the button pressed (IDOK,
// IDYES, ...); any other end means no box could be shown.
#include <QApplication>
#include <QMessageBox>

#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

namespace {

struct Button {
  QMessageBox::StandardButton qt;
  int answer;
};

// The buttons of a MessageBoxA type, in their order.
std::vector<Button> buttons_of(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default: return {{QMessageBox::Ok, IDOK}};
  }
}

QMessageBox::Icon icon_of(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4) return 0;
  const QString caption = QString::fromLocal8Bit(argv[1]);
  const UINT type = static_cast<UINT>(std::strtoul(argv[2], nullptr, 10));
  const QString text = QString::fromLocal8Bit(argv[3]);
  QApplication app(argc, argv);
  QMessageBox box(icon_of(type), caption, text);
  const std::vector<Button> buttons = buttons_of(type);
  for (const Button& b : buttons) box.addButton(b.qt);
  const size_t chosen = (type & MB_DEFMASK) >> 8;
  box.setDefaultButton(buttons[chosen < buttons.size() ? chosen : 0].qt);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  const int pressed = box.exec();
  for (const Button& b : buttons)
    if (static_cast<int>(b.qt) == pressed) return b.answer;
  // Closed without a button: the box's cancel answer, else its first button.
  for (const Button& b : buttons)
    if (b.answer == IDCANCEL) return IDCANCEL;
  return buttons.front().answer;
}
