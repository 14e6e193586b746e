// The caption file: the value rule, and each of its 92 lines landing on its
// control.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>

#include <qtkit/twips.h>

#include "format_file.h"
#include "panelora_fixture.h"

namespace panelora::test {
namespace {

using FormatFile = PaneloraTest;

// The value is the text after the first "::" with spaces trimmed at both ends; "a::b::c" shows
// later separators are kept, and the cases expect the first character dropped when there is no
// separator ("no separator" gives "o separator", "x" gives empty).
TEST(FormatValue, IsTheTextAfterTheFirstSeparatorWithoutBlanks) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases{
      {"Window title::   My Tool   ", "My Tool"},
      {"a::b::c", "b::c"},
      {"label::", ""},
      {"::value", "value"},
      {"no separator", "o separator"},
      {"x", ""},
      {"", ""},
      {"tab::\tkept\t", "\tkept\t"},  // only spaces are trimmed
  };
  for (const auto& [line, value] : cases) EXPECT_EQ(format_value(line), value) << line;
}

// A flag reads the leading number: leading spaces are skipped and trailing text ignored (" 12abc"
// is on), no digits or only zeros ("abc", "", "00") is off, and a negative number is on.
TEST(FormatValue, FlagsAreOnForAnyNonZeroNumber) {
  const std::vector<std::pair<std::string_view, bool>> cases{
      {"1", true}, {"0", false}, {"", false}, {" 12abc", true}, {"abc", false}, {"-1", true}, {"00", false}};
  for (const auto& [value, on] : cases) EXPECT_EQ(format_flag(value), on) << value;
}

// A file whose line k reads "label k::value k", with some lines replaced.
std::vector<std::string> format_lines(std::size_t count, const std::map<int, std::string>& values) {
  // Lines are numbered from 1, matching the keys of the replacement map.
  std::vector<std::string> lines;
  for (std::size_t k = 1; k <= count; ++k) {
    const auto replaced = values.find(static_cast<int>(k));
    lines.push_back("label " + std::to_string(k) + "::" +
                    (replaced != values.end() ? replaced->second : "value " + std::to_string(k)));
  }
  return lines;
}

// This test writes the name in upper case while the others use mixed case, and both are read, so
// the assertions cover the name lookup too.
TEST_F(FormatFile, EveryLineLandsOnItsControl) {
  write_file("APPEDIT321-6.FMT", format_lines(92, {{1, "   My Tool   "},
                                                  {30, "0"},
                                                  {50, "1"},
                                                  {52, "1"},
                                                  {55, "0"},
                                                  {56, "1"},
                                                  {68, "0"},
                                                  {70, "1"},
                                                  {72, "1"},
                                                  {73, "\x01 anything \xff"},
                                                  {89, "1"},
                                                  {90, "0"}}));
  // rdfmt is called directly on a window from make_window, so what is checked is only what reading
  // the file does.
  frmMain& window = make_window();
  window.module1.rdfmt();

  EXPECT_EQ(window.windowTitle(), QStringLiteral("My Tool"));
  EXPECT_EQ(window.lblTitle->text(), QStringLiteral("value 2"));
  EXPECT_TRUE(window.lblTitle->isHidden());
  EXPECT_EQ(window.cmdExit->text(), QStringLiteral("value 3"));
  for (int tab = 0; tab < 6; ++tab) EXPECT_EQ(window.tabMain->tabText(tab), QStringLiteral("value %1").arg(tab + 4));
  EXPECT_EQ(window.Frame1->title(), QStringLiteral("value 10"));
  EXPECT_EQ(window.Option3[2]->text(), QStringLiteral("value 13"));
  EXPECT_EQ(window.Check6->text(), QStringLiteral("value 16"));
  EXPECT_EQ(window.Option1->text(), QStringLiteral("value 22"));
  EXPECT_EQ(window.Check2->text(), QStringLiteral("value 27"));
  EXPECT_EQ(window.Command6->text(), QStringLiteral("value 29"));
  EXPECT_FALSE(window.Command6->isEnabled());
  EXPECT_EQ(window.rightClickTime.high_end->text(), QStringLiteral("value 39"));
  ASSERT_EQ(window.lstSensitivity->count(), 5);
  EXPECT_EQ(window.lstSensitivity->item(0)->text(), QStringLiteral("value 40"));
  EXPECT_EQ(window.lstSensitivity->item(4)->text(), QStringLiteral("value 44"));
  EXPECT_EQ(window.explanations[2]->text(), QStringLiteral("value 47"));
  EXPECT_TRUE(window.designExplanations[2]->isHidden());
  EXPECT_EQ(window.explanations[2]->geometry(), window.designExplanations[2]->geometry());
  EXPECT_TRUE(window.cmdReset->isEnabled());
  EXPECT_TRUE(window.cmdDefaults->isEnabled());
  EXPECT_FALSE(window.Command4->isEnabled());
  EXPECT_TRUE(window.Command4->isHidden());
  EXPECT_EQ(window.Command16->text(), QStringLiteral("value 63"));
  EXPECT_EQ(window.lblFirmwareCaption->text(), QStringLiteral("value 65"));
  EXPECT_FALSE(window.cmd2pts->isEnabled());
  EXPECT_TRUE(window.cmd5pts->isEnabled());
  EXPECT_TRUE(window.cmd9pts->isEnabled());
  EXPECT_EQ(window.noiseLevel.caption->text(), QStringLiteral("value 79"));
  // One line, 80, captions the low end of both the measure time and the measure delay bars.
  EXPECT_EQ(window.measTime.low_end->text(), QStringLiteral("value 80"));
  EXPECT_EQ(window.measDelay.low_end->text(), QStringLiteral("value 80"));
  EXPECT_EQ(window.outFocus.high_end->text(), QStringLiteral("value 83"));
  EXPECT_EQ(window.noiseLevel.high_end->text(), QStringLiteral("value 87"));
  EXPECT_EQ(window.cmdAdvConfirm->text(), QStringLiteral("value 88"));
  EXPECT_TRUE(window.cmdAdvConfirm->isEnabledTo(window.tabMain->widget(5)));
  EXPECT_FALSE(window.tabMain->isTabEnabled(5));  // and with it everything on it
  EXPECT_FALSE(window.cmdAdvConfirm->isEnabled());
  EXPECT_EQ(window.lblDriverVersionCaption->text(), QStringLiteral("value 91"));
  EXPECT_EQ(window.lblApiVersionCaption->text(), QStringLiteral("value 92"));
}

// Without a file the design captions stay, but the fixed steps still run: design explanations,
// Command7, Command19 and Option3[0] are hidden, Option3[1] is moved and the title gets its font
// and colour.
TEST_F(FormatFile, WithoutAFileTheDesignStaysAndTheFixedStepsRun) {
  frmMain& window = make_window();
  window.module1.rdfmt();
  EXPECT_EQ(window.tabMain->tabText(5), QStringLiteral("Advance"));
  EXPECT_EQ(window.explanations[0]->text(), QStringLiteral("Make a  free drawing"));
  EXPECT_TRUE(window.designExplanations[0]->isHidden());
  EXPECT_TRUE(window.Command7->isHidden());
  EXPECT_TRUE(window.Command19->isHidden());
  EXPECT_TRUE(window.Option3[0]->isHidden());
  // The position is compared in pixels converted from 1920 twips for this window, so the check
  // holds at any screen density.
  EXPECT_EQ(window.Option3[1]->x(), qtkit::Twips::of(window).px(1920));
  EXPECT_TRUE(window.lblTitle->isHidden());
  EXPECT_EQ(window.lblTitle->font().pointSize(), 28);
  EXPECT_EQ(window.lblTitle->palette().color(QPalette::WindowText), QColor(60, 127, 60));
}

TEST_F(FormatFile, ShortAndOverlongFilesApplyWhatTheyHave) {
  write_file("appEdit321-6.fmt", format_lines(10, {}));
  frmMain& short_file = make_window();
  short_file.module1.rdfmt();
  EXPECT_EQ(short_file.Frame1->title(), QStringLiteral("value 10"));
  EXPECT_EQ(short_file.Frame2->title(), QStringLiteral("Right Click Mode"));

  std::vector<std::string> lines = format_lines(200, {{2, std::string(100000, 'w')}, {90, "1"}});
  lines.push_back("");
  write_file("appEdit321-6.fmt", lines);
  frmMain& long_file = make_window();
  long_file.module1.rdfmt();
  EXPECT_EQ(long_file.lblTitle->text().size(), 100000);
  EXPECT_EQ(long_file.lblApiVersionCaption->text(), QStringLiteral("value 92"));
  EXPECT_TRUE(long_file.tabMain->isTabEnabled(5));
}

// start() runs the whole load, so this checks what identifying a family-one controller does after
// the file has been read.
TEST_F(FormatFile, AdvanceTabSwitchedOffByTheFileStaysOffForFamilyOne) {
  write_file("appEdit321-6.fmt", format_lines(92, {{50, "1"}, {52, "1"}, {90, "0"}}));
  frmMain& window = start();
  EXPECT_EQ(window.lblFamily->text(), QStringLiteral("QXRB"));
  EXPECT_FALSE(window.tabMain->isTabEnabled(5));
  // The load step disables Reset and Defaults; the file enables them again.
  EXPECT_TRUE(window.cmdReset->isEnabled());
  EXPECT_TRUE(window.cmdDefaults->isEnabled());
  // The caption keeps the file's title and gets the version.
  EXPECT_EQ(window.windowTitle(), QStringLiteral("value 1          [ Version :  3.3.2.1]  "));
}

TEST_F(FormatFile, DiagnosticHiddenByTheFileIsShownAgainForFamilyTwo) {
  up(description_with({{"model", "QXLA7000"}}, false));
  write_file("appEdit321-6.fmt", format_lines(92, {{56, "1"}, {90, "1"}}));
  frmMain& window = start();
  EXPECT_FALSE(window.Command4->isHidden());
  EXPECT_FALSE(window.tabMain->isTabEnabled(5));
}

}  // namespace
}  // namespace panelora::test
