// The editor's tests run its real window on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include <qtkit/qt_wait_pump.h>

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qtkit::install_qt_wait_pump();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
