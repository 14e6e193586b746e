// Write EEP and Write Sel through the driver, and the closing frames with the
// reset question that a write brings.
#include <cstdio>

#include <QPushButton>

#include <kelc/host.h>

#include "editor_fixture.h"
#include "image_files.h"

namespace romsmith::test {
namespace {

std::string hex(int value, int digits) {
  char text[8];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// SP and GP of word i as the controller sees them.
std::vector<std::string> word_write(int word, int value) {
  const std::string address = hex(0x80 + word, 2);
  return {"SP" + address + hex(value, 4), "GP" + address};
}

class WriteEep : public EditorTest {
 protected:
  // Words the controller does not hold yet, loaded from a file.
  std::vector<int> new_words() const {
    std::vector<int> words;
    for (int i = 1; i <= 63; ++i) words.push_back(0xC000 + i * 0x11);
    return words;
  }
  void load_new_words() {
    const auto bytes = bin_bytes(image_of(new_words()));
    write_bytes(file("new.bin"), {bytes.begin(), bytes.end()});
    load_bin(file("new.bin"));
    dialogs.clear();
    clear_frames();
  }
  void exit_window() { click("Command4"); }
};

TEST_F(WriteEep, WritesEveryWordReadsEachBackAndTheControllerHoldsThem) {
  load_new_words();
  dialogs.answers = {Answer::yes};
  const std::uint64_t start = kelc::now_ms();
  click("Command7");
  const std::uint64_t took = kelc::now_ms() - start;

  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "Are you sure ??");
  EXPECT_EQ(dialogs.messages[0].buttons, Buttons::yes_no);
  std::vector<std::string> expected{"UT"};
  for (int i = 1; i <= 63; ++i)
    for (const std::string& frame : word_write(i, new_words()[i - 1])) expected.push_back(frame);
  EXPECT_EQ(received(), expected);
  // 300 after UT, 10 + 350 + 10 + 350 for each word.
  EXPECT_GE(took, 300u + 63 * 720);
  EXPECT_LT(took, 300u + 63 * 720 + 100);

  const auto held = controller_eeprom();
  EXPECT_EQ(std::vector<int>(held.begin() + 1, held.end()), new_words());
  EXPECT_TRUE(control<QPushButton>("Command7")->isVisible());
}

TEST_F(WriteEep, NoToTheQuestionChangesNothingNotEvenTheResetQuestion) {
  load_new_words();
  dialogs.answers = {Answer::no};
  click("Command7");
  EXPECT_TRUE(received().empty());
  EXPECT_EQ(controller_eeprom()[5], 0x12AB);

  exit_window();
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Are you sure ??"});
  EXPECT_EQ(received(), std::vector<std::string>{"MS"});
}

TEST_F(WriteEep, ExitAfterAReadOnlyAsksNoQuestion) {
  read_eep();
  clear_frames();
  exit_window();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(received(), std::vector<std::string>{"MS"});
  EXPECT_FALSE(form->isVisible());
}

TEST_F(WriteEep, ExitAfterAWriteOffersTheReset) {
  load_new_words();
  dialogs.answers = {Answer::yes, Answer::yes};
  click("Command7");
  clear_frames();
  exit_window();
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[1].text, "Reset the controller ?");
  EXPECT_EQ(dialogs.messages[1].buttons, Buttons::yes_no);
  EXPECT_EQ(received(), (std::vector<std::string>{"MS", "R"}));
}

TEST_F(WriteEep, WriteSelWritesTheSelectedWordsOnly) {
  unlock();
  load_new_words();
  select_words({3, 5});
  click("Command12");

  std::vector<std::string> expected{"UT"};
  for (const int word : {3, 5})
    for (const std::string& frame : word_write(word, new_words()[word - 1])) expected.push_back(frame);
  EXPECT_EQ(received(), expected);
  const auto held = controller_eeprom();
  EXPECT_EQ(held[3], new_words()[2]);
  EXPECT_EQ(held[5], new_words()[4]);
  EXPECT_EQ(held[4], sample_words()[3]);
  EXPECT_TRUE(dialogs.messages.empty());

  // A Write Sel counts as a write at exit.
  clear_frames();
  exit_window();
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Reset the controller ?"});
}

TEST_F(WriteEep, WriteSelWithNothingSelectedSendsOnlyUT) {
  unlock();
  load_new_words();
  select_words({});
  click("Command12");
  EXPECT_EQ(received(), std::vector<std::string>{"UT"});
}

TEST_F(WriteEep, WriteSelWhileLockedDoesNothingAtAll) {
  load_new_words();
  select_words({3});
  click("Command12");
  EXPECT_TRUE(received().empty());
  EXPECT_TRUE(dialogs.messages.empty());
  exit_window();
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(WriteEep, AControllerUnpluggedInTheMiddleOfAWriteIsReported) {
  load_new_words();
  bool unplugged = false;
  on_wait([&] {
    // UT and ten words' SP and GP went through.
    if (!unplugged && received().size() >= 1 + 2 * 10) {
      fault("USB_DEVICE0", "unplug", 10000);
      unplugged = true;
    }
  });
  dialogs.answers = {Answer::yes};
  click("Command7");
  on_wait({});

  ASSERT_EQ(dialogs.messages.size(), 2u);
  // Word 10 was stored, but its read-back was still on the line when the
  // cable went: it counts as not confirmed.
  EXPECT_EQ(dialogs.messages[1].text,
            "Error Writing!!!\nThe controller did not confirm words 10 11 12 13.\nThe write stopped after word 13.");
  const auto held = controller_eeprom();
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(held[i], new_words()[i - 1]) << "word " << i;
  EXPECT_EQ(held[15], sample_words()[14]);
  EXPECT_EQ(form->image(), image_of(new_words()));
  EXPECT_TRUE(control<QPushButton>("Command7")->isVisible());
  EXPECT_TRUE(control<QPushButton>("Command4")->isEnabled());
}

}  // namespace
}  // namespace romsmith::test
