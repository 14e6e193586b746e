// The cursor help panel's picture or text from loose files, and the button
// icons.
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "panelora_fixture.h"

namespace panelora::test {
namespace {

// Fixture for the cursor help panel and the button icons.
class CursorHelp : public PaneloraTest {
 protected:
  // Writes the fixture's valid backup before start(), then selects tab index 1 before any button
  // is clicked.
  frmMain& start_window() {
    write_valid_backup();
    frmMain& window = start();
    window.tabMain->setCurrentIndex(1);
    return window;
  }
  // Writes a 40 x 30 dark yellow image. It returns false when this Qt build has no writer for the
  // format, and the tests turn that into a skip.
  bool save_picture(const char* name, const char* format) const {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    return image.save(QString::fromStdString((folder / name).string()), format);
  }
};

TEST_F(CursorHelp, ThePictureWinsOverTheText) {
  // The picture's name differs in case from the text file's, and the text file also exists, so the
  // picture must be chosen over it.
  if (!save_picture("Cursor_Off.JPG", "JPG")) GTEST_SKIP() << "no JPEG writer in this Qt";
  write_file("cursoroff.txt", {"Move the pointer away."});
  frmMain& window = start_window();
  click("Command17");
  EXPECT_FALSE(window.Frame13->isHidden());
  EXPECT_FALSE(window.Image4->isHidden());
  EXPECT_FALSE(window.Image4->pixmap().isNull());
  EXPECT_TRUE(window.Text4->isHidden());

  // The picture gone, the text shows again.
  std::filesystem::remove(folder / "Cursor_Off.JPG");
  // Each click reads the files again, so removing the picture brings back the text.
  click("Command17");
  EXPECT_TRUE(window.Image4->isHidden());
  EXPECT_FALSE(window.Text4->isHidden());
  EXPECT_EQ(window.Text4->toPlainText(), QStringLiteral("Move the pointer away.\n"));
}

TEST_F(CursorHelp, TextFileLinesAreShownInTheTextBox) {
  write_file("CURSOROFF.TXT", {"Line one", "", "Line three"});
  frmMain& window = start_window();
  click("Command17");
  EXPECT_FALSE(window.Text4->isHidden());
  EXPECT_TRUE(window.Image4->isHidden());
  // Each line, the empty one included, is followed by a newline.
  EXPECT_EQ(window.Text4->toPlainText(), QStringLiteral("Line one\n\nLine three\n"));
  EXPECT_EQ(window.Text4->font().family(), QStringLiteral("MS Sans Serif"));
}

TEST_F(CursorHelp, EmptyOrMissingFilesGiveAnEmptyBox) {
  frmMain& window = start_window();
  click("Command17");
  // With no file, the box holds one empty line. With an empty file, it holds nothing.
  EXPECT_EQ(window.Text4->toPlainText(), QStringLiteral("\n"));  // the one empty line
  click("Command18");
  EXPECT_TRUE(window.Frame13->isHidden());

  write_file("cursoroff.txt", {});  // an empty file
  click("Command17");
  EXPECT_TRUE(window.Text4->toPlainText().isEmpty());
  // A click on the panel itself closes it too.
  QTest::mouseClick(window.Frame13, Qt::LeftButton, Qt::NoModifier, QPoint(window.Frame13->width() - 4, 4));
  EXPECT_TRUE(window.Frame13->isHidden());
}

TEST_F(CursorHelp, IconFilesGoToTheirButtons) {
  // Each entry pairs an icon file with the object name of the button it should decorate.
  const std::vector<std::pair<const char*, const char*>> table{
      {"p2_hide.ico", "Command17"},      {"p3_confirm.ico", "Command6"},   {"p4_draw.ico", "Command1"},
      {"p4_reset.ico", "cmdReset"},      {"p4_default.ico", "cmdDefaults"}, {"p4_backup.ico", "Command7"},
      {"p4_restor.ico", "Command19"},    {"p4_detect.ico", "Command4"},    {"p4b_load.ico", "Command12"},
      {"p4b_save.ico", "Command13"},     {"p4b_cancel.ico", "Command15"},  {"p4b_compare.ico", "Command11"},
      {"p4b_memory.ico", "Command10"},   {"p4b_detect.ico", "Command16"},  {"p5_rls-com.ico", "Command5"},
      {"p5_3pcal.ico", "cmd2pts"},       {"p5_5pcal.ico", "cmd5pts"},      {"p5_9pcal.ico", "cmd9pts"},
      {"p6_confirm.ico", "cmdAdvConfirm"},
  };
  // Without any icon file every button is text only.
  {
    frmMain& window = start_window();
    for (const auto& [file, button] : table) EXPECT_TRUE(child<QPushButton>(button)->icon().isNull()) << button;
    window.cmdExit_Click();
  }
  // Destroying the first window makes the next start_window() build a fresh one after the icon
  // files exist.
  window_.reset();
  for (const auto& [file, button] : table)
    if (!save_picture(file, "ICO")) GTEST_SKIP() << "no ICO writer in this Qt";
  frmMain& window = start_window();
  for (const auto& [file, button] : table) EXPECT_FALSE(child<QPushButton>(button)->icon().isNull()) << button;
  // cmdExit has no icon file in the table, so it keeps its text.
  EXPECT_EQ(window.cmdExit->text(), QStringLiteral("Exit"));
}

}  // namespace
}  // namespace panelora::test
