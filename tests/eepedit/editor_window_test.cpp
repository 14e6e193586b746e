// The editor window: its captions, the load step, the device grid, the edit
// box, Memory and Compare, the keys, the password and the serial check box.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include "editor_fixture.h"
#include "image_files.h"

namespace romsmith::test {
namespace {

// EditorWindow adds helpers over EditorTest: the word list, its scroll position, one full pass
// through the edit box, and loading a made-up image from a .bin file.
class EditorWindow : public EditorTest {
 protected:
  // Word n sits at row n - 1 of List1, so word 30 is row 29 and lines()[29].
  QListWidget* list() const { return control<QListWidget>("List1"); }
  // The scroll bar's value is the first visible row, which the tests compare with word - 12.
  int top_row() const { return list()->verticalScrollBar()->value(); }
  // A failed ASSERT_TRUE in this void helper returns only from edit and not from the calling test.
  void edit(int word, const QString& high, const QString& low) {
    double_click_word(word);
    ASSERT_TRUE(control<QGroupBox>("Frame1")->isVisible());
    type_into("Text1", high);
    type_into("Text2", low);
    click("Command8");
  }
  // Word values go through image_of and bin_bytes into a file of that name, which is then loaded.
  // Afterwards Label3 shows the name, as the "ab" case below checks.
  void load_words(const std::vector<int>& words, const char* name) {
    const auto bytes = bin_bytes(image_of(words));
    write_bytes(file(name), {bytes.begin(), bytes.end()});
    load_bin(file(name));
  }
};

TEST_F(EditorWindow, CarriesItsCaptions) {
  EXPECT_EQ(form->windowTitle(), "NVT  EEPROM Utility (63Position)   [ Version : 3.1 ]");
  EXPECT_EQ(text_of("Label2"), "Velqor Utility for EEP Control");
  EXPECT_EQ(text_of("Label4"), "CheckSum");
  // Each pair gives an object name and its caption. Command9 and Command13 both read "Cancel".
  const std::pair<const char*, const char*> buttons[] = {
      {"Command1", "Device"}, {"Command2", "Read  EEP"}, {"Command7", "Write EEP"}, {"Command12", "Write Sel"},
      {"Command5", "Load"},   {"Command6", "Save"},      {"Command10", "Memory"},   {"Command11", "Compare"},
      {"Command4", "Exit"},   {"Command8", "Confirm"},   {"Command9", "Cancel"},    {"Command13", "Cancel"}};
  // The name is streamed so that a failing entry says which button it is.
  for (const auto& [name, caption] : buttons) EXPECT_EQ(control<QPushButton>(name)->text(), caption) << name;
  EXPECT_EQ(control<QGroupBox>("Frame1")->title(), "Edit EPP  (Hex.)");
  EXPECT_EQ(control<QGroupBox>("Frame2")->title(), "PassWord");
  // Memory and Compare start disabled. A full read enables Memory, and Memory then enables
  // Compare.
  EXPECT_FALSE(control<QPushButton>("Command10")->isEnabled());
  EXPECT_FALSE(control<QPushButton>("Command11")->isEnabled());
}

// Only USB_DEVICE0 is probed, because it answers. It gets two Uu and GP30, then MS and MI.
// RS232_DEVICE0 gets nothing at all.
TEST_F(EditorWindow, LoadProbesTheFirstControllerThenStopsItsReporting) {
  EXPECT_EQ(frames_at_load["USB_DEVICE0"], (std::vector<std::string>{"Uu", "Uu", "GP30", "MS", "MI"}));
  EXPECT_TRUE(frames_at_load["RS232_DEVICE0"].empty());
  EXPECT_TRUE(messages_at_load.empty());
  EXPECT_EQ(form->module().ctrname, "USB_DEVICE0");
  const auto* grid = control<QTableWidget>("Grid1");
  // There is one row per controller. The number column counts from 1, so row 1 reads "2".
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), " No");
  EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), " Device");
  EXPECT_EQ(grid->item(0, 1)->text(), "USB_DEVICE0");
  EXPECT_EQ(grid->item(1, 0)->text(), "2");
  EXPECT_EQ(grid->item(1, 1)->text(), "RS232_DEVICE0");
}

// Making USB_DEVICE0 silent for four frames before the load leaves every one of its Uu probes
// unanswered.
class SilentFirstController : public EditorWindow {
 protected:
  void before_load() override { fault("USB_DEVICE0", "silent", 4); }
};

TEST_F(SilentFirstController, LoadSelectsTheNextControllerThatAnswers) {
  // After four unanswered Uu there is no GP30, and the probing moves on to the second controller.
  EXPECT_EQ(frames_at_load["USB_DEVICE0"], (std::vector<std::string>{"Uu", "Uu", "Uu", "Uu"}));
  EXPECT_EQ(frames_at_load["RS232_DEVICE0"], (std::vector<std::string>{"Uu", "Uu", "GP30", "MS", "MI"}));
  EXPECT_EQ(form->module().ctrname, "RS232_DEVICE0");
  // rsmode stays 0 when a controller answers. With none at all it becomes 1.
  EXPECT_EQ(form->module().rsmode, 0);
}

class NoController : public EditorWindow {
 protected:
  // The list of controllers is empty, so the load finds no device.
  std::string description() const override { return R"({"virtual_clock": true, "controllers": []})"; }
};

TEST_F(NoController, LoadSaysSoAndTurnsToTheSerialLine) {
  EXPECT_EQ(messages_at_load, std::vector<std::string>{"No device was found"});
  EXPECT_EQ(form->module().rsmode, 1);
  // rsmode turns to 1, but the serial check box is left unchecked.
  EXPECT_FALSE(control<QCheckBox>("Check1")->isChecked());
}

// Device (Command1) shows the grid. Picking a device cell opens that controller with one Uu,
// reports it and hides the grid again.
TEST_F(EditorWindow, TheDeviceGridSelectsAController) {
  click("Command1");
  auto* grid = control<QTableWidget>("Grid1");
  ASSERT_TRUE(grid->isVisible());
  const auto pick = [&](int row, int column) {
    // The click lands in the centre of the cell's rectangle, in viewport coordinates, as a user's
    // click would.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, column)).center());
  };
  pick(1, 1);
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Open Controller RS232_DEVICE0 OK"});
  EXPECT_EQ(received("RS232_DEVICE0"), std::vector<std::string>{"Uu"});
  EXPECT_EQ(form->module().ctrname, "RS232_DEVICE0");
  EXPECT_FALSE(grid->isVisible());

  // The number column names no controller.
  dialogs.clear();
  click("Command1");
  // A cell in the number column opens nothing: the message names device 1 (row 0 plus one) and the
  // controller stays as it was.
  pick(0, 0);
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Open Device 1 Error"});
  EXPECT_EQ(form->module().ctrname, "RS232_DEVICE0");
}

// Without the password, a double click leaves the edit box closed.
TEST_F(EditorWindow, DoubleClickWhileLockedOpensNoEditBox) {
  read_eep();
  double_click_word(5);
  EXPECT_FALSE(control<QGroupBox>("Frame1")->isVisible());
}

TEST_F(EditorWindow, TheEditBoxChangesOneWord) {
  unlock();
  read_eep();
  double_click_word(30);
  ASSERT_TRUE(control<QGroupBox>("Frame1")->isVisible());
  EXPECT_EQ(text_of("Label6"), "30");
  // The box shows word 30's high byte in Text1 and its low byte in Text2, both in upper-case hex.
  EXPECT_EQ(control<QLineEdit>("Text1")->text(), "21");
  EXPECT_EQ(control<QLineEdit>("Text2")->text(), "2E");
  // Surrounding spaces and lower case are accepted, so " 3c " is stored as 3C.
  type_into("Text1", " 3c ");
  type_into("Text2", "0f");
  click("Command8");

  EXPECT_FALSE(control<QGroupBox>("Frame1")->isVisible());
  EXPECT_EQ(lines()[29], "30  3C  0F  Sensor Type");
  EXPECT_EQ((form->image()[30]), (EepromWord{0x3C, 0x0F}));
  // After Confirm, the edited row is current and selected. It is scrolled so that 12 rows show
  // above it: 30 - 12 = 18.
  EXPECT_EQ(list()->currentRow(), 29);
  EXPECT_TRUE(list()->item(29)->isSelected());
  EXPECT_EQ(top_row(), 30 - 12);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(EditorWindow, TheEditBoxTakesOnlyTwoHexDigitsPerByte) {
  unlock();
  read_eep();
  const struct {
    const char* high;
    const char* low;
    // Each case pairs a bad byte with the message it must raise. Single digits, three digits,
    // non-hex letters, signs and an empty box are all refused.
    const char* message;
  } cases[] = {
      {"1", "AB", "Hight Byte Error"}, {"123", "AB", "Hight Byte Error"}, {"G1", "AB", "Hight Byte Error"},
      {"+1", "AB", "Hight Byte Error"}, {"12", "", "Low Byte Error"},     {"12", "Z9", "Low Byte Error"},
      {"12", "a-", "Low Byte Error"},
  };
  // After a refusal the box stays open and word 8 keeps its sample value, so each case starts
  // again with a double click.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.high) + "/" + c.low);
    dialogs.clear();
    edit(8, c.high, c.low);
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{c.message});
    EXPECT_TRUE(control<QGroupBox>("Frame1")->isVisible());
    EXPECT_EQ(form->image()[8], image_of(sample_words())[8]);
  }
}

TEST_F(EditorWindow, Word62WithBit0SetIsRefused) {
  unlock();
  read_eep();
  const auto before = lines();
  // Low byte 01 has bit 0 set. Unlike a byte that is not hex, this closes the box and leaves the
  // word and every line unchanged.
  edit(62, "00", "01");
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"NVT mode LowByte Bit0 Error"});
  EXPECT_EQ(form->image()[62], image_of(sample_words())[62]);
  EXPECT_EQ(lines(), before);
  EXPECT_FALSE(control<QGroupBox>("Frame1")->isVisible());

  // Bit 0 clear is NVT mode and is taken.
  dialogs.clear();
  // 02 has bit 0 clear, so it is taken and shown on word 62's line.
  edit(62, "00", "02");
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(lines()[61], "62  00  02  HID Setting");
}

// The edit and password boxes lie over the list: what the list holds must not
// show through them.
TEST_F(EditorWindow, TheBoxesOverTheListAreOpaque) {
  unlock();
  // Each box is shown, raised and given a paint pass, and the window region under it is grabbed
  // before the box is hidden again. Equal grabs over an empty list and over a full one mean no
  // list text comes through.
  const auto box_pixels = [&](const char* box) {
    QWidget* frame = control<QWidget>(box);
    frame->show();
    frame->raise();
    QCoreApplication::processEvents();
    const QImage image = form->grab(frame->geometry()).toImage();
    frame->hide();
    return image;
  };
  const QImage edit_over_empty = box_pixels("Frame1");
  const QImage password_over_empty = box_pixels("Frame2");
  read_eep();
  // A full read lists 63 lines, one for each of words 1 to 63.
  ASSERT_EQ(lines().size(), 63u);
  EXPECT_EQ(box_pixels("Frame1"), edit_over_empty);
  EXPECT_EQ(box_pixels("Frame2"), password_over_empty);
}

// Collapsed, nothing of the analysis panel lies inside the window.
TEST_F(EditorWindow, TheCollapsedWindowShowsNoSliverOfThePanel) {
  // Every visible direct child must end at or above the window's height.
  const auto nothing_below = [&] {
    for (const QWidget* child : form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (child->isVisible()) {
        EXPECT_LE(child->geometry().bottom(), form->height()) << child->objectName().toStdString();
      }
  };
  nothing_below();
  // Key A opens the panel P1. Then come a collapse by Cancel (Command13) and, after A again, a
  // collapse by clicking P1, which sets kCollapsedByPicture.
  key(Qt::Key_A);
  EXPECT_TRUE(control<QWidget>("P1")->isVisible());
  click("Command13");
  nothing_below();
  key(Qt::Key_A);
  QTest::mouseClick(control<QWidget>("P1"), Qt::LeftButton);
  EXPECT_EQ(form->form_height(), kCollapsedByPicture);
  nothing_below();
}

TEST_F(EditorWindow, MemoryNeedsAFullListAndAnImageSource) {
  // A read that broke off at once leaves no lines, and Memory does nothing.
  fault("USB_DEVICE0", "silent", 1 + 6 + 1 + 1 + 1);
  // Ten silent frames cover UT, six tries of word 1 and one try each of words 2 to 4. Four words
  // given up in a row end the read with no lines.
  read_eep();
  ASSERT_EQ(dialogs.texts(), std::vector<std::string>{"Error Reading!!!"});
  ASSERT_TRUE(lines().empty());
  dialogs.clear();
  click("Command10");
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_FALSE(control<QPushButton>("Command11")->isEnabled());

  // A source named in fewer than 4 characters is no image source.
  load_words(sample_words(), "ab");
  // The load succeeded and Label3 holds the name "ab", yet two characters are too short for Memory
  // to accept the image source.
  ASSERT_EQ(text_of("Label3"), "ab");
  click("Command10");
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Load data first !!"});
  EXPECT_FALSE(control<QPushButton>("Command11")->isEnabled());

  dialogs.clear();
  // After a read from the controller, Memory accepts the image. Label8 then names where the
  // remembered image came from, and Compare is enabled.
  read_eep();
  click("Command10");
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(text_of("Label8"), "On Controller");
  EXPECT_TRUE(control<QPushButton>("Command11")->isEnabled());
}

TEST_F(EditorWindow, CompareOfIdenticalImagesChangesNoLineAndDoesNotBeep) {
  read_eep();
  click("Command10");
  const auto before = lines();
  click("Command11");
  EXPECT_EQ(lines(), before);
  EXPECT_EQ(dialogs.beeps, 0);

  // Unlocked, equal words line up under the places of the brackets.
  unlock();
  // Unlocked lines carry names, and equal words get spaces where the brackets would go, so the
  // names stay aligned.
  click("Command11");
  EXPECT_EQ(lines()[4], "05  12  AB           Calibration #2 X");
  EXPECT_EQ(dialogs.beeps, 0);
}

TEST_F(EditorWindow, CompareShowsTheRememberedBytesOfEachDifferenceAndBeeps) {
  unlock();
  read_eep();
  click("Command10");
  std::vector<int> words = sample_words();
  // Index i of the vector is word i + 1, so index 4 changes word 5 (sample 12AB) and index 39
  // changes word 40.
  words[4] = 0x1234;
  words[39] = 0x0000;
  load_words(words, "changed.bin");
  click("Command11");

  // One beep covers all the differences. Each differing line shows the new bytes, then the
  // remembered ones in brackets, and the last difference (row 39) becomes current, scrolled to 40
  // - 12 = 28.
  EXPECT_EQ(dialogs.beeps, 1);
  EXPECT_EQ(lines()[4], "05  12  34 [12][AB]  Calibration #2 X");
  EXPECT_EQ(lines()[39], "40  00  00 [2B][38]  Factory DF #2 X");
  EXPECT_EQ(lines()[5], "06  09  16           Calibration #2 Y");
  EXPECT_EQ(list()->currentRow(), 39);
  EXPECT_EQ(top_row(), 40 - 12);
}

TEST_F(EditorWindow, CtrlBShowsDecimalForOneRebuildOnly) {
  read_eep();
  key(Qt::Key_B, Qt::ControlModifier);
  // Bytes show as three decimal digits: 0x12 is 018 and 0xAB is 171.
  EXPECT_EQ(lines()[4], "05  018  171  ");
  key(Qt::Key_X);  // any rebuild goes back to hex
  EXPECT_EQ(lines()[4], "05  12  AB  ");
}

TEST_F(EditorWindow, ThePasswordUnlocksAndXLocksAgain) {
  read_eep();
  key(Qt::Key_A, Qt::ControlModifier);
  ASSERT_TRUE(control<QGroupBox>("Frame2")->isVisible());
  // "kel" closes the box without a message but does not unlock, so word 5's line still has no
  // name.
  type_into("Text3", "kel");
  QTest::keyClick(control<QLineEdit>("Text3"), Qt::Key_Return);
  EXPECT_FALSE(control<QGroupBox>("Frame2")->isVisible());
  EXPECT_EQ(lines()[4], "05  12  AB  ");
  EXPECT_TRUE(dialogs.messages.empty());

  unlock();
  EXPECT_EQ(lines()[4], "05  12  AB  Calibration #2 X");
  EXPECT_EQ(lines()[23], "24  1B  28  PSTm/AccADNL On/Off");

  // Shift+X locks again, drops the names and empties the password box.
  key(Qt::Key_X, Qt::ShiftModifier);
  EXPECT_EQ(lines()[4], "05  12  AB  ");
  EXPECT_TRUE(control<QLineEdit>("Text3")->text().isEmpty());
}

TEST_F(EditorWindow, CtrlAWithTheMarkerFileUnlocksAtOnce) {
  read_eep();
  // An empty mkmk.mk in the test folder is enough: Ctrl+A skips the box and fills Text3 with
  // "kelc".
  write_text(file("mkmk.mk"), "");
  key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_FALSE(control<QGroupBox>("Frame2")->isVisible());
  EXPECT_EQ(control<QLineEdit>("Text3")->text(), "kelc");
  EXPECT_EQ(lines()[61], "62  41  4E  HID Setting");
}

TEST_F(EditorWindow, LettersTypedIntoTheTextBoxesStayText) {
  unlock();
  read_eep();
  double_click_word(3);
  // X typed into Text1 does not lock, so word 3's line keeps its name.
  QTest::keyClicks(control<QLineEdit>("Text1"), "xa");
  EXPECT_EQ(lines()[2], "03  06  13  Calibration #1 X");
  click("Command9");
  // A typed into the password box does not open the panel, so the height stays at
  // kCollapsedByCancel.
  QTest::keyClicks(control<QLineEdit>("Text3"), "a");
  EXPECT_EQ(form->form_height(), kCollapsedByCancel);
  // Outside the text boxes the same keys act.
  key(Qt::Key_A);
  EXPECT_EQ(form->form_height(), kPanelHeight);
}

TEST_F(EditorWindow, TheSerialCheckBoxOffersThePorts) {
  auto* check = control<QCheckBox>("Check1");
  auto* ports = control<QComboBox>("Combo1");
  EXPECT_FALSE(ports->isVisible());
  // Checking sets rsmode to 1 and shows the eight ports Com1 to Com8 with the first selected.
  // Unchecking undoes both.
  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_EQ(form->module().rsmode, 1);
  ASSERT_TRUE(ports->isVisible());
  ASSERT_EQ(ports->count(), 8);
  EXPECT_EQ(ports->itemText(0), "Com1");
  EXPECT_EQ(ports->itemText(7), "Com8");
  EXPECT_EQ(ports->currentIndex(), 0);
  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_EQ(form->module().rsmode, 0);
  EXPECT_FALSE(ports->isVisible());
}

TEST_F(EditorWindow, ActivationAfterAnotherWindowStopsReportingAgain) {
  QWidget other;
  other.show();
  other.activateWindow();
  QApplication::processEvents();
  form->activateWindow();
  QApplication::processEvents();
  // Coming back from another window sends MS then MI, the same pair the load ends with.
  EXPECT_EQ(received(), (std::vector<std::string>{"MS", "MI"}));
}

TEST_F(EditorWindow, ClosingTheWindowLetsTheControllerReportAgain) {
  form->close();
  // Closing sends MS twice and raises no message.
  EXPECT_EQ(received(), (std::vector<std::string>{"MS", "MS"}));
  EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
}  // namespace romsmith::test
