// Load and Save of the two image files through the window's buttons: the
// Ctrl choice, the dialogs, the file contents, and files that are no image.
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <filesystem>

#include "editor_fixture.h"
#include "image_files.h"

namespace romsmith::test {
namespace {

namespace fs = std::filesystem;

// Each test starts from a full read of the sample image, with Label3 at "On Controller". Dialogs
// are cleared so that only the test's own questions and messages are counted.
class ImageFiles : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    read_eep();
    dialogs.clear();
  }
  // The name is queued for the scripted file dialog before Save (Command6) is pressed. Ctrl alone
  // selects .eep, and any other modifiers select .bin.
  void save_as(const fs::path& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    dialogs.file_names.push_back(name.string());
    press("Command6", modifiers);
  }
  // This works like save_as but presses Load (Command5). Without a queued name, the dialog counts
  // as cancelled.
  void load_from(const fs::path& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    dialogs.file_names.push_back(name.string());
    press("Command5", modifiers);
  }
  // 128 zero bytes replace the image, so a later load can be seen to bring the saved image back.
  void change_image() {
    write_bytes(file("zero.bin"), std::vector<std::uint8_t>(128, 0));
    load_from(file("zero.bin"));
    ASSERT_EQ(lines()[4], "05  00  00  ");
  }
  // This is the folder the file dialogs are expected to open in.
  std::string program_folder() const { return QCoreApplication::applicationDirPath().toStdString(); }
};

TEST_F(ImageFiles, BinHoldsEachWordLowByteFirstAndLoadsBack) {
  const auto read_lines = lines();
  save_as(file("image"));
  ASSERT_EQ(dialogs.file_questions.size(), 1u);
  EXPECT_TRUE(dialogs.file_questions[0].save);
  EXPECT_EQ(dialogs.file_questions[0].filter, "(*.bin) |*.bin");
  EXPECT_EQ(dialogs.file_questions[0].folder, program_folder());

  const auto bytes = read_bytes(file("image.bin"));
  // 64 words of two bytes make 128. Word n's low byte is at 2n and its high byte at 2n + 1, so
  // word 5 (12AB) puts AB at 10 and 12 at 11.
  ASSERT_EQ(bytes.size(), 128u);
  EXPECT_EQ(bytes[10], 0xAB);
  EXPECT_EQ(bytes[11], 0x12);
  EXPECT_EQ(bytes[0], 0);  // word 0 is stored like the others
  // Saving changes nothing in the window.
  EXPECT_EQ(text_of("Label3"), "On Controller");

  change_image();
  load_from(file("image.bin"));
  EXPECT_EQ(dialogs.file_questions.back().filter, "(*.bin) |*.bin");
  EXPECT_FALSE(dialogs.file_questions.back().save);
  EXPECT_EQ(lines(), read_lines);
  // Label3 shows only the file's name, without its folder.
  EXPECT_EQ(text_of("Label3"), "image.bin");
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ImageFiles, EepWithCtrlHoldsDecimalLinesAndLoadsBack) {
  const auto read_lines = lines();
  save_as(file("image"), Qt::ControlModifier);
  EXPECT_EQ(dialogs.file_questions[0].filter, "(*.eep) |*.eep");

  const std::string text = read_text(file("image.eep"));
  // There are 64 CRLF lines, from word 0 on, each holding the high and then the low byte in
  // decimal. Word 1 (0A1F) gives " 10  31 " and word 5 (12AB) gives " 18  171 ".
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 64);
  EXPECT_TRUE(text.starts_with(" 0  0 \r\n 10  31 \r\n"));
  EXPECT_NE(text.find("\r\n 18  171 \r\n"), std::string::npos);

  change_image();
  load_from(file("image.eep"), Qt::ControlModifier);
  EXPECT_EQ(lines(), read_lines);
  EXPECT_EQ(text_of("Label3"), "image.eep");
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ImageFiles, EepNumbersAreReadFreeForm) {
  std::string text = "0,0\t1 2\r\n";  // words 0 and 1, commas and tabs between
  // Words 2 to 63 each get 007 and their own number, so word 63 reads 07 3F. Leading zeros are
  // allowed, and text after the 128th number is ignored.
  for (int i = 2; i < 64; ++i) text += " 007 " + std::to_string(i) + ",";
  write_text(file("free.eep"), text + "\r\n and whatever follows");
  load_from(file("free.eep"), Qt::ControlModifier);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(lines()[0], "01  01  02  ");
  EXPECT_EQ(lines()[62], "63  07  3F  ");
}

// The extension is matched regardless of case. A .eep name saved as .bin still gets ".bin"
// appended.
TEST_F(ImageFiles, TheExtensionIsAddedUnlessTheNameHasIt) {
  const struct {
    const char* chosen;
    Qt::KeyboardModifiers modifiers;
    const char* written;
  } cases[] = {
      {"a", Qt::NoModifier, "a.bin"},
      {"B.BIN", Qt::NoModifier, "B.BIN"},
      {"c.eep", Qt::NoModifier, "c.eep.bin"},
      {"d", Qt::ControlModifier, "d.eep"},
      {"E.Eep", Qt::ControlModifier, "E.Eep"},
      // Ctrl with another modifier key is not Ctrl alone.
      {"f", Qt::ControlModifier | Qt::ShiftModifier, "f.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    save_as(file(c.chosen), c.modifiers);
    EXPECT_TRUE(fs::exists(file(c.written)));
  }
  // Only the name with the extension is written, never the bare name.
  EXPECT_FALSE(fs::exists(file("a")));
}

// The first 128 bytes are overwritten while bytes 128 to 199 and the size of 200 stay as they
// were.
TEST_F(ImageFiles, SavingBinOverALongerFileKeepsItsTail) {
  std::vector<std::uint8_t> longer(200);
  for (std::size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<std::uint8_t>(i);
  write_bytes(file("long.bin"), longer);
  save_as(file("long.bin"));
  const auto bytes = read_bytes(file("long.bin"));
  ASSERT_EQ(bytes.size(), 200u);
  EXPECT_EQ(bytes[10], 0xAB);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 128, bytes.end()),
            std::vector<std::uint8_t>(longer.begin() + 128, longer.end()));
}

// The folder does not exist. Its absence must give one "Save Error !!" message, create no folder
// and leave no dot-file in the test folder.
TEST_F(ImageFiles, ASaveThatCannotBeWrittenSaysSoAndLeavesNoFile) {
  save_as(file("missing") / "image.bin");
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.starts_with("Save Error !!")) << dialogs.messages[0].text;
  EXPECT_FALSE(fs::exists(file("missing")));
  // Nothing half-written is left beside the files either.
  for (const auto& entry : fs::directory_iterator(file("")))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

TEST_F(ImageFiles, CancelledDialogsChangeNothing) {
  const auto before = lines();
  // One character counts as cancelled, the same as no name, and Save without a name is cancelled
  // too.
  press("Command5");  // no name scripted: cancelled
  load_from("x");     // one character counts as cancelled
  press("Command6");
  EXPECT_EQ(lines(), before);
  EXPECT_EQ(text_of("Label3"), "On Controller");
  EXPECT_FALSE(text_of("Label10").isEmpty());  // the checksum is shown again
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ImageFiles, FilesThatAreNoImageAreRefusedAndChangeNothing) {
  std::string too_few;
  // 127 numbers are one short of the 128 bytes a .eep must give.
  for (int i = 0; i < 127; ++i) too_few += " 1 ";
  std::string with_text;
  std::string too_big;
  std::string negative;
  for (int i = 0; i < 128; ++i) {
    with_text += i == 40 ? " ab " : " 1 ";
    too_big += i == 77 ? " 256 " : " 1 ";
    negative += i == 3 ? " -1 " : " 1 ";
  }
  const struct {
    const char* name;
    std::string content;
    bool eep;
    const char* reason;
  } cases[] = {
      {"few.eep", too_few, true, "127 numbers"},
      {"text.eep", with_text, true, "\"ab\" is not a number"},
      {"big.eep", too_big, true, "256 is above 255"},
      {"negative.eep", negative, true, "\"-1\" is not a number"},
      {"short.bin", std::string(100, '\x11'), false, "100 bytes"},
      {"empty.bin", std::string(), false, "0 bytes"},
  };
  const auto before = lines();
  const EepromImage image_before = form->image();
  // Each refusal starts with "Load Error !! " and the file's name, then gives its reason. It
  // leaves the lines, the image and Label3 alone and never alters the file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.clear();
    write_text(file(c.name), c.content);
    load_from(file(c.name), c.eep ? Qt::ControlModifier : Qt::NoModifier);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.starts_with(std::string("Load Error !! ") + c.name));
    EXPECT_NE(dialogs.messages[0].text.find(c.reason), std::string::npos) << dialogs.messages[0].text;
    EXPECT_EQ(lines(), before);
    EXPECT_EQ(form->image(), image_before);
    EXPECT_EQ(text_of("Label3"), "On Controller");
    EXPECT_EQ(read_text(file(c.name)), c.content);
  }
  dialogs.clear();
  // A missing file is also refused, with "cannot open" in the message.
  load_from(file("not-there.bin"));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_NE(dialogs.messages[0].text.find("cannot open"), std::string::npos);
}

TEST_F(ImageFiles, LoadingBinKeepsTheWrittenFlag) {
  // Confirming Write EEP with yes sets the written flag. While that flag is set, Exit asks "Reset
  // the controller ?".
  dialogs.answers = {qtkit::Answer::yes};
  click("Command7");
  save_as(file("image"));
  load_from(file("image.bin"));
  dialogs.clear();
  click("Command4");
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Reset the controller ?"});
}

TEST_F(ImageFiles, LoadingEepClearsTheWrittenFlag) {
  dialogs.answers = {qtkit::Answer::yes};
  click("Command7");
  save_as(file("image"), Qt::ControlModifier);
  // Loading a .eep clears the flag, so Exit asks nothing.
  load_from(file("image.eep"), Qt::ControlModifier);
  dialogs.clear();
  click("Command4");
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ImageFiles, TheMarkerFileUnlocksAfterALoad) {
  save_as(file("image"));
  write_text(file("mkmk.mk"), "");
  load_from(file("image.bin"));
  EXPECT_EQ(lines()[4], "05  12  AB  Calibration #2 X");
}

TEST_F(ImageFiles, AnImageWhoseOnlyWordIs23HasChecksumZero) {
  EepromImage image{};
  image[23] = {0xFF, 0xFF};
  const auto bytes = bin_bytes(image);
  write_bytes(file("w23.bin"), {bytes.begin(), bytes.end()});
  load_from(file("w23.bin"));
  // Word 23's line is marked "*" and word 23 is left out of the checksum, so all FF gives 0.
  EXPECT_EQ(lines()[22], "23* FF  FF  ");
  EXPECT_EQ(text_of("Label10"), "0");
  // Adding words 1 (FFFF) and 63 (0102) gives FF + FF + 01 + 02 = 0x201, shown as "201".
  image[1] = {0xFF, 0xFF};
  image[63] = {0x01, 0x02};
  const auto more = bin_bytes(image);
  write_bytes(file("w23.bin"), {more.begin(), more.end()});
  load_from(file("w23.bin"));
  EXPECT_EQ(text_of("Label10"), "201");
}

}  // namespace
}  // namespace romsmith::test
