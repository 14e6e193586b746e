// Romsmith, the EEPROM editor.
#include <QApplication>

#include <qtkit/qt_dialogs.h>
#include <qtkit/qt_wait_pump.h>

#include "form1.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // Installed before the form exists, so every waitms goes through the Qt pump.
  qtkit::install_qt_wait_pump();
  qtkit::QtDialogs dialogs;
  romsmith::Form1 form(dialogs);
  // The dialogs get the form as their owner before start() runs.
  dialogs.set_owner(&form);
  form.start();
  return QApplication::exec();
}
