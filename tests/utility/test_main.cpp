// The window tests run on the offscreen platform with the Qt wait pump, as
// the program installs it.
#include <gtest/gtest.h>

#include <QApplication>

#include <qtkit/qt_wait_pump.h>

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  qtkit::install_qt_wait_pump();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
