// Romsmith, the EEPROM editor.
#include <QApplication>

#include "form1.h"
#include "qt_dialogs.h"
#include "qt_wait_pump.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  romsmith::install_qt_wait_pump();
  romsmith::QtDialogs dialogs;
  romsmith::Form1 form(dialogs);
  dialogs.set_owner(&form);
  form.start();
  return QApplication::exec();
}
