// The analysis panel: the settings words in words, the calibration points on
// the picture, the live identification words and their check.
#include <algorithm>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "editor_fixture.h"
#include "image_files.h"
#include "picture_box.h"

namespace romsmith::test {
namespace {

// Each load writes a .bin into the working folder and loads it with the Load button, replacing the
// previous image. Elements and colours are read from the Label9 group.
class AnalysisPanel : public EditorTest {
 protected:
  void load_words(const std::vector<int>& words) {
    const auto bytes = bin_bytes(image_of(words));
    write_bytes(file("panel.bin"), {bytes.begin(), bytes.end()});
    load_bin(file("panel.bin"));
  }
  // Changes use 1-based word numbers, so word 30 lands at index 29 of the sample words.
  std::vector<int> words_with(std::initializer_list<std::pair<int, int>> changes) const {
    std::vector<int> words = sample_words();
    for (const auto& [word, value] : changes) words[word - 1] = value;
    return words;
  }
  QString element(int index) const { return label9(index)->text(); }
  PictureBox* picture() const { return control<PictureBox>("P1"); }
  QColor background(int index) const { return label9(index)->palette().color(QPalette::Window); }
};

// Word 30 keeps high byte 0x02, shown as MultiDisplay: 2 in every case, while its low bits vary
// per case.
TEST_F(AnalysisPanel, DecodesTheSensorTypeWord) {
  const struct {
    int low30;
    const char* report;
    const char* mode;
    const char* rts;
    const char* sensor;
  } cases[] = {
      {0x6B, "[ Dis.report (start) ]", " [ Velqor ]", " [ RTS Enable ]", "SensorType: 3"},
      {0x00, "[ Ena.report (start) ]", " [ MT mode ]", " [ RTS Disable ]", "SensorType: 0"},
      // 32 and 16: the 16 stays behind and counts against 8.
      {0x30, "[ Ena.report (start) ]", " [ Velqor ]", " [ RTS Enable ]", "SensorType: 8"},
      {0x15, "[ Ena.report (start) ]", " [ ELO mode ]", " [ RTS Disable ]", "SensorType: 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.low30);
    load_words(words_with({{30, 0x0200 | c.low30}}));
    // Ctrl-less A on the word list opens the analysis panel and fills it from the loaded image.
    key(Qt::Key_A);
    EXPECT_EQ(element(4), "MultiDisplay: 2");
    EXPECT_EQ(element(5), c.report);
    EXPECT_EQ(element(6), c.mode);
    EXPECT_EQ(element(7), c.rts);
    EXPECT_EQ(element(8), c.sensor);
  }
}

// Word 25 = 0x0A2D gives high byte 10 and low byte 45. Word 29 = 0x0100 gives 1 * 255 + 0 = 255
// for the delay.
TEST_F(AnalysisPanel, ShowsTheTimingWordsInDecimal) {
  load_words(words_with({{25, 0x0A2D}, {28, 0x0305}, {29, 0x0100}}));
  key(Qt::Key_A);
  EXPECT_EQ(form->form_height(), kPanelHeight);
  EXPECT_EQ(element(0), "MeasureTime:10");
  EXPECT_EQ(element(1), "Infocus: 45");
  EXPECT_EQ(element(2), "TouchLevel: 305");
  // high * 255 + low.
  EXPECT_EQ(element(3), "MeasureDelay: 255");
  // Locked: no live read, no identification.
  EXPECT_TRUE(received().empty());
  // While locked, the identification elements 9 to 11 stay hidden.
  for (int i = 9; i <= 11; ++i) EXPECT_FALSE(label9(i)->isVisible()) << i;
}

// Words 1 and 2 at 0x0800 put point 0 at 2048 of 4096 on each axis, the middle of the area. Word
// 19 = 0x0100 gives 1 * 255 + 0 = 255 for the red point's x, scaled to 255 * 4570 / 4096.
TEST_F(AnalysisPanel, DrawsTheCalibrationPointsOnThePicture) {
  std::vector<int> words = sample_words();
  words[0] = 0x0800;
  words[1] = 0x0800;
  words[18] = 0x0100;  // red points: high * 255 + low
  words[19] = 0x0000;
  load_words(words);
  key(Qt::Key_A);

  const auto& marks = picture()->marks();
  // There are nine circle-and-number pairs for the calibration points, plus two marks for the red
  // point, starting at index 18.
  ASSERT_EQ(marks.size(), 9u * 2 + 2);
  // Point 0 in the middle of the drawing area.
  const QPointF middle((4800 - 230) / 2.0, (3300 - 100) / 2.0);
  EXPECT_EQ(marks[0].kind, DrawnMark::Kind::circle);
  EXPECT_NEAR(marks[0].at.x(), middle.x(), 0.01);
  EXPECT_NEAR(marks[0].at.y(), middle.y(), 0.01);
  EXPECT_EQ(marks[0].radius, 20);
  EXPECT_EQ(marks[0].color, QColor(0, 0, 255));
  EXPECT_EQ(marks[1].kind, DrawnMark::Kind::text);
  EXPECT_EQ(marks[1].text, "0");
  EXPECT_NEAR(marks[1].at.x(), middle.x() + 100, 0.01);
  EXPECT_NEAR(marks[1].at.y(), middle.y() - 80, 0.01);
  EXPECT_EQ(marks[17].text, "8");
  EXPECT_EQ(marks[18].color, QColor(255, 0, 0));
  EXPECT_EQ(marks[18].radius, 30);
  EXPECT_NEAR(marks[18].at.x(), 255 * (4800 - 230) / 4096.0, 0.01);

  // The circle shows on the screen where it was put.
  const QImage shown = picture()->grab().toImage();
  // The picture is drawn at one fifteenth of the drawing-area scale; a 7 by 7 pixel search absorbs
  // rounding of the centre.
  const QPoint centre((middle / 15).toPoint());
  bool blue_near_centre = false;
  for (int dx = -3; dx <= 3; ++dx)
    for (int dy = -3; dy <= 3; ++dy)
      blue_near_centre = blue_near_centre || shown.pixelColor(centre + QPoint(dx, dy)) == QColor(0, 0, 255);
  EXPECT_TRUE(blue_near_centre);

  // Pressed again, the picture shows the points once.
  key(Qt::Key_A);
  // Drawing replaces the marks instead of adding to them, so the count is still 20.
  EXPECT_EQ(picture()->marks().size(), 9u * 2 + 2);
}

// Cancel and a click on the picture collapse the form to different heights.
TEST_F(AnalysisPanel, ThePanelClosesAndAReadRedrawsItWhileOpen) {
  key(Qt::Key_A);
  click("Command13");
  EXPECT_EQ(form->form_height(), kCollapsedByCancel);
  key(Qt::Key_A);
  QTest::mouseClick(picture(), Qt::LeftButton);
  EXPECT_EQ(form->form_height(), kCollapsedByPicture);

  // Closed: a read empties it and leaves it so.
  read_eep();
  EXPECT_TRUE(element(0).isEmpty());
  EXPECT_TRUE(picture()->marks().empty());
  // Open: a read fills it again.
  key(Qt::Key_A);
  read_eep();
  // Sample word 25 is 0x1C29, so its high byte reads back as MeasureTime:28.
  EXPECT_EQ(element(0), "MeasureTime:28");
  EXPECT_FALSE(picture()->marks().empty());
}

// The USB controller holds the identification words whose checksum matches, so the live check
// passes unless a test changes them.
class LiveIdentification : public AnalysisPanel {
 protected:
  // YM 0x41, CS and the serial bytes 1, 2, 3, 4 in words 59..61.
  static std::vector<int> identified_words(int cs) {
    std::vector<int> words = sample_words();
    // Word 59 holds YM in its high byte and CS in its low byte; words 60 and 61 hold two serial
    // bytes each.
    words[58] = 0x4100 | cs;
    words[59] = 0x0102;
    words[60] = 0x0304;
    return words;
  }
  std::string description() const override {
    // 3 * 0x41 + 4 * 1 + 2 * 2 + 4 * 3 + 2 * 4 = 223
    return linked_machine(identified_words(223));
  }
};

TEST_F(LiveIdentification, ReadsTheIdentificationFromTheControllerWhenUnlocked) {
  unlock();
  read_eep();
  clear_frames();
  key(Qt::Key_A);
  // One frame is sent per identification word, only once the panel is unlocked.
  EXPECT_EQ(received(), (std::vector<std::string>{"GPBB", "GPBC", "GPBD"}));
  EXPECT_EQ(element(9), "YM: 41");
  EXPECT_EQ(element(10), "CS: 223");
  // The serial bytes 1, 2, 3, 4 form 0x01020304 = 16909060.
  EXPECT_EQ(element(11), "SerNo: 16909060");
  EXPECT_EQ(background(10), background(9));
  for (int i = 9; i <= 11; ++i) EXPECT_TRUE(label9(i)->isVisible()) << i;
}

// The first word gets no reply six times and is given up. It reads as -10, so YM shows its 16-bit
// form FFF6 and CS shows -10 on the failed-check colour, while words 60 and 61 still read 1, 2, 3,
// 4.
TEST_F(LiveIdentification, AWordGivenUpShowsAsMinusTenAndFailsTheCheck) {
  // Nothing read or loaded: the words come from the controller alone.
  unlock();
  fault("USB_DEVICE0", "silent", 6);
  key(Qt::Key_A);
  const auto frames = received();
  EXPECT_EQ(std::count(frames.begin(), frames.end(), "GPBB"), 6);
  EXPECT_EQ(std::count(frames.begin(), frames.end(), "GPBC"), 1);
  EXPECT_EQ(element(9), "YM: FFF6");
  EXPECT_EQ(element(10), "CS: -10");
  EXPECT_EQ(background(10), QColor(255, 128, 128));
  EXPECT_EQ((form->live_words()), (std::array<std::int16_t, 6>{-10, -10, 1, 2, 3, 4}));
}

TEST_F(LiveIdentification, NoSerialLineSaysSoInsteadOfGivenUpWords) {
  // The linked RS232 controller has no serial line behind COM1.
  unlock();
  // Ticking Check1 makes the panel read over COM1, which fails, so its message replaces the words
  // and no check colour is set.
  QTest::mouseClick(control<QWidget>("Check1"), Qt::LeftButton);
  key(Qt::Key_A);
  EXPECT_EQ(element(9), "COM1 Open Error !!");
  EXPECT_TRUE(element(10).isEmpty());
  EXPECT_TRUE(element(11).isEmpty());
  EXPECT_EQ(background(10), background(9));
}

class LargeSerialNumber : public LiveIdentification {
 protected:
  // Word 60 = 0xFF02 makes the serial number 0xFF020304 = 4278321924, and the stored CS of 0 no
  // longer matches the sum.
  std::string description() const override {
    std::vector<int> words = identified_words(0);
    words[59] = 0xFF02;
    return linked_machine(words);
  }
};

TEST_F(LargeSerialNumber, ASerialNumberAbove31BitsIsShownWhole) {
  unlock();
  key(Qt::Key_A);
  EXPECT_EQ(element(11), "SerNo: 4278321924");
  EXPECT_EQ(background(10), QColor(255, 128, 128));
}

}  // namespace
}  // namespace romsmith::test
