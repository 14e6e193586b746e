// The calibration-data panel driven through the window: capture from the
// emulated controller (and from scripted replies of lengths it never
// sends), the list, the chart on the recorded surface, the reference copy,
// ".cal" files and the range editor.
#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <sstream>

#include <qtkit/qt_dialogs.h>
#include <qtkit/twips.h>

#include "file_size_limit.h"
#include "picture_box.h"
#include "readback_fixture.h"

namespace panelora::test {
namespace {

namespace fs = std::filesystem;
using Kind = SurfaceCall::Kind;

// Recorded calls of one kind on P1's surface, in drawing order; start_qxla turns recording on.
std::vector<SurfaceCall> drawn(const frmMain& window, Kind kind) {
  std::vector<SurfaceCall> found;
  for (const SurfaceCall& call : window.P1->surface().calls())
    if (call.kind == kind) found.push_back(call);
  return found;
}

std::vector<std::string> drawn_texts(const frmMain& window) {
  std::vector<std::string> texts;
  for (const SurfaceCall& call : drawn(window, Kind::text)) texts.push_back(call.text);
  return texts;
}

// The value labels: the texts left of the plot.
std::vector<std::string> value_labels(const frmMain& window) {
  const double plot_left = window.chart.geometry(window.P1->surface()).plot_left;
  std::vector<std::string> labels;
  // A text is a value label when it ends left of the plot area.
  for (const SurfaceCall& call : drawn(window, Kind::text))
    if (call.from.x() + call.text_size.width() < plot_left) labels.push_back(call.text);
  return labels;
}

std::vector<std::string> list_lines(const frmMain& window) {
  std::vector<std::string> lines;
  // Item texts of List1, in list order.
  for (int i = 0; i < window.List1->count(); ++i) lines.push_back(window.List1->item(i)->text().toStdString());
  return lines;
}

std::string file_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The bytes of the controller's last reply to a command, from its frame log.
std::string last_reply_to(const kelc::test::TestMachine& machine, std::string_view controller,
                          const std::string& command_hex) {
  const std::vector<std::string> lines = machine.frames(controller);
  const std::string rx = std::string(controller) + " rx " + command_hex;
  const std::string tx = std::string(controller) + " tx ";
  std::string reply;
  // Finds each received line for exactly this command that is followed by a transmitted line, and
  // decodes that line's hex bytes. A later match replaces an earlier one, and no match gives an
  // empty string.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i] == rx && lines[i + 1].starts_with(tx)) {
      reply.clear();
      std::istringstream bytes(lines[i + 1].substr(tx.size()));
      for (std::string byte; bytes >> byte;) reply.push_back(static_cast<char>(std::stoi(byte, nullptr, 16)));
    }
  return reply;
}

// Values of a "GC" reply read the plain way: three digits, lowest first.
std::vector<int> reply_values(const std::string& reply) {
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  std::vector<int> values;
  // Takes whole three-digit groups after the 5 header bytes while a byte remains after them: 258
  // bytes give 84 values, 129 bytes give 41.
  for (std::size_t at = 5; at + 3 < reply.size(); at += 3)
    values.push_back(digit(reply[at]) + 16 * digit(reply[at + 1]) + 256 * digit(reply[at + 2]));
  return values;
}

class CalibrationPanel : public PaneloraTest {
 protected:
  frmMain& start_qxla() {
    up(description_with({{"model", "QXLA7000"}}, false));
    write_valid_backup();
    frmMain& window = start();
    // Recording keeps every drawing call for drawn() to inspect.
    window.P1->setRecording(true);
    return window;
  }
  // A ".cal" file in the working folder; returns its path.
  std::string cal_file(const char* name, const std::vector<std::string>& lines) const {
    // write_file ends each line with CR LF.
    write_file(name, lines);
    return (folder / name).string();
  }
  void load(const std::string& path) {
    // The scripted dialogs hand this name to the next file prompt, which Command12 opens.
    dialogs.file_names.push_back(path);
    click("Command12");
  }
};

TEST_F(CalibrationPanel, DiagnosticCapturesListsAndChartsTheControllersData) {
  frmMain& window = start_qxla();
  ASSERT_FALSE(window.Command4->isHidden());  // shown for this family only
  clear_frames();
  click("Command4");
  // Diagnostic sends exactly these three commands, in this order.
  EXPECT_EQ(commands(), (std::vector<std::string>{"CA", "QC", "GC"}));
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_FALSE(window.Frame6->isHidden());
  // Placed at 120, 480 twips, converted with the window's own scale.
  EXPECT_EQ(window.Frame6->pos(), qtkit::Twips::of(window).point(120, 480));

  const std::string reply = last_reply_to(*machine, "USB_DEVICE0", "01 47 43 0D");
  // 258 bytes: a full reply for 42 + 42 values.
  ASSERT_EQ(reply.size(), 258u);
  const std::vector<int> values = reply_values(reply);
  ASSERT_EQ(values.size(), 84u);
  EXPECT_EQ(window.calCapture.xCount, 42);
  EXPECT_EQ(window.calCapture.yCount, 42);
  const std::vector<std::string> lines = list_lines(window);
  ASSERT_EQ(lines.size(), 84u);
  // Each line must match capture_list_line for the value decoded separately from the raw reply.
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(lines[i], capture_list_line(static_cast<int>(i), static_cast<std::int16_t>(values[i])));

  // 0 to 500 in three steps of 166.67, shown rounded as 167 and 333.
  EXPECT_EQ(value_labels(window), (std::vector<std::string>{"0", "167", "333", "500"}));
  const std::vector<std::string> texts = drawn_texts(window);
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.size() == 2; }), 17);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "X = 1 to 42         Y = 43 to 84"), texts.end());
  // One circle per value, and no boxes while no reference copy is stored.
  EXPECT_EQ(drawn(window, Kind::circle).size(), 84u);
  EXPECT_TRUE(drawn(window, Kind::box).empty());
  // After a capture, Save and Memory are on; Compare waits for a stored copy.
  EXPECT_TRUE(window.Command13->isEnabled());
  EXPECT_TRUE(window.Command10->isEnabled());
  EXPECT_FALSE(window.Command11->isEnabled());

  // A picture of the chart, to look at.
  const QImage& chart = window.P1->surface().image();
  EXPECT_TRUE(chart.save(QString::fromStdString((folder / "panelora-chart.png").string())));
  EXPECT_TRUE(chart.save(QStringLiteral("/tmp/panelora-chart.png")));
}

TEST_F(CalibrationPanel, ShortRepliesAreDecodedAsFarAsTheyCame) {
  frmMain& window = start_qxla();
  fault("USB_DEVICE0", "short", 3);  // "CA", "QC" and "GC" answered by halves
  click("Command4");
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Calibration Error"});
  const std::string reply = last_reply_to(*machine, "USB_DEVICE0", "01 47 43 0D");
  // 129 bytes, half of a full 258.
  ASSERT_EQ(reply.size(), 129u);
  const std::vector<std::string> lines = list_lines(window);
  ASSERT_EQ(lines.size(), 84u);  // as the counts say
  // (129 - 5) / 3 rounds down to 41 groups, so index 40 is the last value decoded.
  EXPECT_EQ(lines[40], capture_list_line(40, static_cast<std::int16_t>(reply_values(reply)[40])));
  EXPECT_EQ(lines[41], "42-000  [00]");  // never arrived: as before
}

TEST_F(CalibrationPanel, SilentControllerIsAReadingErrorAndTheOldDataStay) {
  frmMain& window = start_qxla();
  click("Command4");
  // Snapshot of the first capture, to compare after the failed repeat.
  const CalCapture before = window.calCapture;
  const std::vector<std::string> lines = list_lines(window);
  fault("USB_DEVICE0", "silent");
  // Command16 repeats the capture; the silent controller makes both the calibration step and the
  // reading step report.
  click("Command16");
  EXPECT_EQ(dialogs.texts(), (std::vector<std::string>{"Calibration Error", "Reading Error!!"}));
  EXPECT_EQ(window.calCapture.values, before.values);
  EXPECT_EQ(list_lines(window), lines);
  ASSERT_EQ(window.P1->surface().calls().size(), 1u);  // the chart was cleared
  EXPECT_FALSE(window.ended());
}

TEST_F(CalibrationPanel, MemoryThenCompareChartsBothTablesOverEightyFourPoints) {
  frmMain& window = start_qxla();
  click("Command4");
  const std::vector<std::string> lines = list_lines(window);
  click("Command10");
  // Memory stores the capture as the reference copy and swaps which of Memory and Compare is
  // enabled.
  EXPECT_FALSE(window.Command10->isEnabled());
  EXPECT_TRUE(window.Command11->isEnabled());

  // Values at and beyond the limits 250 and 50.
  window.Command13->setEnabled(false);
  // 2 + 2 values: 251 and 49 lie past the limits, while 250 and 50 sit on them.
  load(cal_file("limits.cal", {" 2 ", " 2 ", " 251 ", " 250 ", " 49 ", " 50 "}));
  click("Command11");
  const auto circles = drawn(window, Kind::circle);
  const auto boxes = drawn(window, Kind::box);
  ASSERT_EQ(circles.size(), 84u);  // the values; the rest of the table is drawn too
  EXPECT_EQ(boxes.size(), 84u);    // the reference copy
  const double marker = ChartLib::markerSize(window.chart.geometry(window.P1->surface()));
  // Past a limit a circle is 2.5 times the marker size; on a limit it is the marker size.
  EXPECT_NEAR(circles[0].radius, 2.5 * marker, 1e-9);
  EXPECT_NEAR(circles[1].radius, marker, 1e-9);
  EXPECT_NEAR(circles[2].radius, 2.5 * marker, 1e-9);
  EXPECT_NEAR(circles[3].radius, marker, 1e-9);
  // The axis now runs 0 to 300 in steps of 100.
  EXPECT_EQ(value_labels(window), (std::vector<std::string>{"0", "100", "200", "300"}));
  const std::vector<std::string> texts = drawn_texts(window);
  // The caption gives the loaded file's ranges.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "X = 1 to 2  Y = 3 to 4"), texts.end());
  EXPECT_NE(list_lines(window), lines);  // the loaded file's, not changed by Compare
  EXPECT_EQ(list_lines(window).size(), 4u);
  EXPECT_TRUE(window.Command13->isEnabled());
  EXPECT_TRUE(window.Command10->isEnabled());
}

TEST_F(CalibrationPanel, CompareWithFewerValuesShowsWhatTheTablesHoldBeyondThem) {
  frmMain& window = start_qxla();
  window.Frame6->show();
  // A 2 + 1 file, then Memory and Compare: the chart still spans 84 points.
  load(cal_file("three.cal", {" 2 ", " 1 ", " 120 ", " 130 ", " 140 "}));
  click("Command10");
  click("Command11");
  EXPECT_EQ(window.chart.count, 84);
  EXPECT_EQ(drawn(window, Kind::circle).size(), 84u);
  // Series 1 at index 2 is the file's third value.
  EXPECT_EQ(window.chart.data[2][1], 140);
  EXPECT_EQ(window.chart.data[3][0], 0);  // zero since start-up
  EXPECT_EQ(window.chart.data[83][1], 0);
}

TEST_F(CalibrationPanel, ThreeValueFileIsListedAndCharted) {
  frmMain& window = start_qxla();
  window.Frame6->show();
  // Switched off, so the check at the end shows that loading enables Memory again.
  window.Command10->setEnabled(false);
  // Both counts stand on the first line; the fourth value, 1234, lies past 2 + 1 and is not read.
  load(cal_file("three.cal", {"2,1", "300", "-5", "7", "1234"}));
  EXPECT_TRUE(dialogs.messages.empty());
  // -5 lists as "-005" with 16-bit hex FFFB.
  EXPECT_EQ(list_lines(window), (std::vector<std::string>{"01-300  [12C]", "02--005  [FFFB]", "03-007  [07]"}));
  EXPECT_EQ(window.chart.count, 3);
  std::vector<std::string> point_labels;
  const double plot_bottom = window.chart.geometry(window.P1->surface()).plot_bottom;
  // Texts below the plot's bottom edge are the point labels; with three points only "01" is drawn.
  for (const SurfaceCall& call : drawn(window, Kind::text))
    if (call.from.y() > plot_bottom) point_labels.push_back(call.text);
  EXPECT_EQ(point_labels, std::vector<std::string>{"01"});
  EXPECT_EQ(drawn(window, Kind::circle).size(), 2u);  // -5 is below the minimum 0
  EXPECT_TRUE(window.Command10->isEnabled());
}

TEST_F(CalibrationPanel, ValueBelowTheMinimumKeepsItsSeriesLine) {
  frmMain& window = start_qxla();
  window.Frame6->show();
  window.tabMain->setCurrentIndex(3);
  load(cal_file("dip.cal", {" 3 ", " 0 ", " 300 ", " 50 ", " 400 "}));
  // A minimum of 100 from the range editor's field, applied by Command20_Click, puts 50 below it.
  window.Text3->setText(QStringLiteral("100"));
  window.Command20_Click();
  const ChartGeometry where = window.chart.geometry(window.P1->surface());
  const auto circles = drawn(window, Kind::circle);
  // Circles are drawn only for 300 and 400.
  ASSERT_EQ(circles.size(), 2u);
  std::vector<SurfaceCall> series_lines;
  for (const SurfaceCall& line : drawn(window, Kind::line))
    if (line.colour == QColor(255, 0, 0)) series_lines.push_back(line);
  ASSERT_EQ(series_lines.size(), 1u);
  // The red series line joins point 0 straight to point 2, skipping the point below the minimum
  // instead of breaking.
  EXPECT_DOUBLE_EQ(series_lines[0].from.x(), where.point_x(0));
  EXPECT_DOUBLE_EQ(series_lines[0].to.x(), where.point_x(2));
}

TEST_F(CalibrationPanel, SavedFileLoadsBackTheSameData) {
  frmMain& window = start_qxla();
  click("Command4");
  // The capture to compare with after saving and loading back.
  const CalCapture captured = window.calCapture;
  const std::vector<std::string> lines = list_lines(window);
  const std::string path = (folder / "round.cal").string();
  dialogs.file_names.push_back(path);
  // Save writes the file named above and disables itself.
  click("Command13");
  EXPECT_FALSE(window.Command13->isEnabled());
  // The saved bytes are exactly cal_file_text of the capture.
  EXPECT_EQ(file_text(path), cal_file_text(captured));

  // Emptied first, so what is there after the load comes from the file.
  window.calCapture = CalCapture{};
  load(path);
  EXPECT_EQ(window.calCapture.xCount, captured.xCount);
  EXPECT_EQ(window.calCapture.values, captured.values);
  EXPECT_EQ(list_lines(window), lines);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(CalibrationPanel, ANameWithoutExtensionIsSavedAsCalAndLoadsBack) {
  frmMain& window = start_qxla();
  click("Command4");
  const CalCapture captured = window.calCapture;
  // With no extension, ".cal" is added; an extension already typed, such as .CAL or .txt, is kept.
  for (const char* typed : {"cap1", "cap2.CAL", "cap3.txt"}) {
    SCOPED_TRACE(typed);
    dialogs.file_names.push_back((folder / typed).string());
    click("Command13");
    // Save disables itself after each use, so it is enabled again for the next name.
    window.Command13->setEnabled(true);
  }
  EXPECT_TRUE(fs::exists(folder / "cap1.cal"));
  EXPECT_FALSE(fs::exists(folder / "cap1"));
  EXPECT_TRUE(fs::exists(folder / "cap2.CAL"));
  EXPECT_TRUE(fs::exists(folder / "cap3.txt"));

  window.calCapture = CalCapture{};
  load((folder / "cap1.cal").string());
  EXPECT_EQ(window.calCapture.values, captured.values);
  EXPECT_TRUE(dialogs.messages.empty());
}

// The real file dialog: one filter, labelled once.
TEST_F(CalibrationPanel, TheFileDialogsOfferOneCleanCalFilter) {
  // The real Qt dialogs, not the scripted ones the other tests use.
  qtkit::QtDialogs qt_dialogs;
  for (const bool saving : {true, false}) {
    QStringList filters;
    QTimer poll;
    // Every 10 ms the timer looks for a modal file dialog, records what it shows and rejects it,
    // which ends the blocking call.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        filters = dialog->nameFilters();
        dialog->reject();
      }
    });
    poll.start(10);
    const std::string chosen = saving ? qt_dialogs.save_file(folder.string(), "(*.cal) |*.cal")
                                      : qt_dialogs.open_file(folder.string(), "(*.cal) |*.cal");
    // Rejected, so no file is chosen and the result is empty.
    EXPECT_EQ(chosen, "");
    EXPECT_EQ(filters, QStringList{QStringLiteral("(*.cal)")});
  }
}

// A folder the system spells in UTF-8 opens as itself, as the names the
// dialogs return are spelt.
TEST_F(CalibrationPanel, TheFileDialogsOpenInAFolderWithAnAccentedName) {
  const fs::path accented = folder / "Messwerte \u00e4";
  fs::create_directories(accented);
  qtkit::QtDialogs qt_dialogs;
  std::string shown;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      shown = dialog->directory().absolutePath().toStdString();
      dialog->reject();
    }
  });
  poll.start(10);
  EXPECT_EQ(qt_dialogs.open_file(accented.string(), "(*.cal) |*.cal"), "");
  // The folder the dialog shows, read back from Qt, must be the path exactly as passed.
  EXPECT_EQ(shown, accented.string());
}

TEST_F(CalibrationPanel, CancelledDialogsStillSetTheButtons) {
  frmMain& window = start_qxla();
  click("Command4");
  ASSERT_TRUE(window.Command13->isEnabled());
  click("Command13");  // no file chosen
  // Cancelling Save still disables it.
  EXPECT_FALSE(window.Command13->isEnabled());
  click("Command10");
  ASSERT_FALSE(window.Command10->isEnabled());
  click("Command12");  // no file chosen
  // Cancelling Load still enables Memory.
  EXPECT_TRUE(window.Command10->isEnabled());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(CalibrationPanel, BadFilesAreReportedAndChangeNothing) {
  frmMain& window = start_qxla();
  click("Command4");
  const CalCapture before = window.calCapture;
  const std::vector<std::string> lines = list_lines(window);
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* reason;
  };
  const std::vector<Case> cases{
      {"missing.cal", {}, "cannot be opened"},
      {"short.cal", {" 2 ", " 2 ", " 1 "}, "ends at line 4"},
      {"words.cal", {" 1 ", " 1 ", " one ", " 2 "}, "line 3 holds \"one\""},
      {"many.cal", {" 100 ", " 22 "}, "claims 122 values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.messages.clear();
    const std::string path = (folder / c.name).string();
    if (!c.lines.empty()) write_file(c.name, c.lines);
    load(path);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The message names the file and its reason, and has an OK button only.
    EXPECT_NE(dialogs.messages[0].text.find(path), std::string::npos) << dialogs.messages[0].text;
    EXPECT_NE(dialogs.messages[0].text.find(c.reason), std::string::npos) << dialogs.messages[0].text;
    EXPECT_EQ(dialogs.messages[0].buttons, qtkit::Buttons::ok);
    EXPECT_EQ(window.calCapture.values, before.values);
    EXPECT_EQ(window.calCapture.xCount, before.xCount);
    EXPECT_EQ(list_lines(window), lines);
  }
  EXPECT_FALSE(window.ended());
}

TEST_F(CalibrationPanel, SaveThatCannotBeWrittenLeavesTheOldFile) {
  frmMain& window = start_qxla();
  click("Command4");
  const std::string path = cal_file("kept.cal", {" 1 ", " 0 ", " 5 "});
  const std::string old = file_text(path);
  dialogs.file_names.push_back(path);
  {
    // Under the 16-byte limit the save fails, and kept.cal must stay as it was.
    const FileSizeLimit full(16);
    click("Command13");
  }
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_NE(dialogs.messages[0].text.find("was not saved"), std::string::npos) << dialogs.messages[0].text;
  EXPECT_EQ(file_text(path), old);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 2u);  // the backup marker and the kept file: nothing half-written left
  // Save is disabled even after the failed write.
  EXPECT_FALSE(window.Command13->isEnabled());
}

TEST_F(CalibrationPanel, RangeEditorOpensWithCtrlAndRedrawsWithTheNewRange) {
  frmMain& window = start_qxla();
  click("Command4");
  ASSERT_TRUE(window.Frame4->isHidden());
  // Neither a plain left click nor Ctrl+Shift+left click opens the range editor; Ctrl+right click
  // does.
  QTest::mouseClick(window.P1, Qt::LeftButton);
  QTest::mouseClick(window.P1, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(window.Frame4->isHidden());
  QTest::mouseClick(window.P1, Qt::RightButton, Qt::ControlModifier);
  ASSERT_FALSE(window.Frame4->isHidden());
  EXPECT_EQ(window.List1->count(), 84);

  window.Text2->setText(QStringLiteral("1000"));
  // Leading spaces and trailing text are ignored and the fraction is dropped: " 12.5 mm" gives 12.
  window.Text3->setText(QStringLiteral(" 12.5 mm"));
  click("Command20");
  EXPECT_TRUE(window.Frame4->isHidden());
  EXPECT_EQ(window.axisMax, 1000);
  EXPECT_EQ(window.axisMin, 12);
  // 12 to 1000 in three steps of 329.33, shown rounded as 341 and 671.
  EXPECT_EQ(value_labels(window), (std::vector<std::string>{"12", "341", "671", "1000"}));

  // Text with no number gives 0 for both limits.
  window.Text2->setText(QStringLiteral("none"));
  window.Text3->setText(QStringLiteral("-"));
  window.Command20_Click();
  EXPECT_EQ(window.axisMax, 0);
  EXPECT_EQ(window.axisMin, 0);
  EXPECT_FALSE(window.ended());  // an empty range draws, it does not divide by zero

  // Command15 hides the calibration panel.
  click("Command15");
  EXPECT_TRUE(window.Frame6->isHidden());
}

// Reply lengths the emulated controller never sends, from the stand-in.
using CaptureLengths = ReadbackTest;

// A full 258-byte reply with the values 200 to 283.
std::string full_gc_reply() {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string reply = "\x01" "A2A2";  // 42 and 42, the low-order digit first
  for (int i = 0; i < 84; ++i) {
    const int value = 200 + i;
    reply += {kHex[value & 15], kHex[(value >> 4) & 15], kHex[(value >> 8) & 15]};
  }
  return reply + '\r';
}

TEST_F(CaptureLengths, OneHundredBytesAreRefusedOneHundredAndOneDecoded) {
  frmMain& window = window_on_stand_in();
  // QC is answered with "0", which counts as acknowledged; the last test answers "1" instead.
  standing_reply("QC", "\x01" "0\r");
  // Only the first 100 bytes of the reply.
  reply("GC", full_gc_reply().substr(0, 100));
  window.Command16_Click();
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Reading Error!!"});
  // Refused: nothing is listed, though all three commands went out.
  EXPECT_EQ(window.List1->count(), 0);
  EXPECT_EQ(written(), (std::vector<std::string>{"CA", "QC", "GC"}));

  dialogs.messages.clear();
  reply("GC", full_gc_reply().substr(0, 101));
  window.Command16_Click();
  EXPECT_TRUE(dialogs.messages.empty());
  ASSERT_EQ(window.List1->count(), 84);
  // (101 - 5) / 3 = 32 values arrive; index 31 is 231, hex E7, and index 32 stays 0.
  EXPECT_EQ(window.List1->item(31)->text(), QStringLiteral("32-231  [E7]"));
  EXPECT_EQ(window.List1->item(32)->text(), QStringLiteral("33-000  [00]"));
}

TEST_F(CaptureLengths, ARestThatArrivesLaterFollowsTheFirstReadDirectly) {
  frmMain& window = window_on_stand_in();
  standing_reply("QC", "\x01" "0\r");
  reply("GC", full_gc_reply());
  set("read_chunk", 200);  // the first read gets 200 bytes, the second 4 more
  window.Command16_Click();
  EXPECT_TRUE(dialogs.messages.empty());
  ASSERT_EQ(window.List1->count(), 84);
  for (int i = 0; i < 66; ++i)  // (204 - 5) / 3 whole values
    EXPECT_EQ(window.calCapture.values[static_cast<std::size_t>(i)], 200 + i) << i;
  // (204 - 5) / 3 leaves index 66 without a whole group, so it stays 0.
  EXPECT_EQ(window.calCapture.values[66], 0);
}

TEST_F(CaptureLengths, MissingAcknowledgementIsReportedAndTheDataStillRead) {
  frmMain& window = window_on_stand_in();
  reply("QC", "\x01" "1\r");
  reply("GC", full_gc_reply());
  window.Command16_Click();
  // The missing acknowledgement is reported, yet the data are still read and all 84 values are
  // listed.
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Calibration Error"});
  EXPECT_EQ(window.List1->count(), 84);
}

}  // namespace
}  // namespace panelora::test
