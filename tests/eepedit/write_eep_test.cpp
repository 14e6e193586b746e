// Write EEP and Write Sel through the driver, and the closing frames with the
// reset question that a write brings.
#include <algorithm>
#include <cstdio>

#include <QPushButton>

#include <kelc/host.h>
#include <nlohmann/json.hpp>

#include "editor_fixture.h"
#include "eeprom_writer.h"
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
  dialogs.answers = {qtkit::Answer::yes};
  const std::uint64_t start = kelc::now_ms();
  click("Command7");
  const std::uint64_t took = kelc::now_ms() - start;

  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "Are you sure ??");
  EXPECT_EQ(dialogs.messages[0].buttons, qtkit::Buttons::yes_no);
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
  dialogs.answers = {qtkit::Answer::no};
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
  dialogs.answers = {qtkit::Answer::yes, qtkit::Answer::yes};
  click("Command7");
  clear_frames();
  exit_window();
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[1].text, "Reset the controller ?");
  EXPECT_EQ(dialogs.messages[1].buttons, qtkit::Buttons::yes_no);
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

TEST_F(WriteEep, AControllerUnpluggedInTheMiddleOfAWriteNamesTheWordsWrittenAndNot) {
  load_new_words();
  bool unplugged = false;
  on_wait([&] {
    // UT and ten words' SP and GP went through.
    if (!unplugged && received().size() >= 1 + 2 * 10) {
      fault("USB_DEVICE0", "unplug", 10000);
      unplugged = true;
    }
  });
  dialogs.answers = {qtkit::Answer::yes};
  click("Command7");
  on_wait({});

  ASSERT_EQ(dialogs.messages.size(), 2u);
  // Word 10 was stored, but its read-back was still on the line when the
  // cable went: it is named as not confirmed.
  EXPECT_EQ(dialogs.messages[1].text,
            "Error Writing!!!\nThe controller is gone (no answer at word 11).\nWritten: words 01-10.\n"
            "Not confirmed: word 10.\nNot written: words 11-63.");
  EXPECT_EQ(dialogs.messages[1].buttons, qtkit::Buttons::ok);
  machine->control("USB_DEVICE0", {{"cmd", "fault"}, {"mode", "none"}});
  const auto held = controller_eeprom();
  for (int i = 1; i <= 63; ++i)
    EXPECT_EQ(held[i], i <= 10 ? new_words()[i - 1] : sample_words()[i - 1]) << "word " << i;
  EXPECT_EQ(form->image(), image_of(new_words()));
  EXPECT_TRUE(control<QPushButton>("Command7")->isVisible());
  EXPECT_TRUE(control<QPushButton>("Command4")->isEnabled());

  // Plugged in again, the next write completes the image.
  dialogs.clear();
  dialogs.answers = {qtkit::Answer::yes};
  click("Command7");
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Are you sure ??"});
  const auto now_held = controller_eeprom();
  EXPECT_EQ(std::vector<int>(now_held.begin() + 1, now_held.end()), new_words());
}

// A controller that misbehaves for a while during a write: every word is sent,
// the words it does not hold are named and written again on Yes, and in the
// end it holds the image.
struct FaultCase {
  const char* name;
  nlohmann::json fault;          // the fault request, set before the write
  std::string question;          // the message after the write; empty: none
};

class WriteUnderFault : public WriteEep, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(WriteUnderFault, TheControllerEndsWithTheImage) {
  const FaultCase& c = GetParam();
  load_new_words();
  ASSERT_EQ(machine->control("USB_DEVICE0", c.fault)["ok"], true);
  dialogs.answers = {qtkit::Answer::yes, qtkit::Answer::yes};
  click("Command7");
  machine->control("USB_DEVICE0", {{"cmd", "fault"}, {"mode", "none"}});

  std::vector<std::string> expected{"Are you sure ??"};
  if (!c.question.empty()) expected.push_back(c.question);
  EXPECT_EQ(dialogs.texts(), expected);
  // Every word went out in the write itself, in order.
  const auto frames = received();
  for (int i = 1; i <= 63; ++i) {
    const auto sp = word_write(i, new_words()[i - 1])[0];
    EXPECT_NE(std::find(frames.begin(), frames.end(), sp), frames.end()) << sp;
  }
  const auto held = controller_eeprom();
  EXPECT_EQ(std::vector<int>(held.begin() + 1, held.end()), new_words());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WriteUnderFault,
    ::testing::Values(
        // Replies 400 ms late for the whole write: still good replies.
        FaultCase{"late", {{"cmd", "fault"}, {"mode", "late"}, {"ms", 400}}, ""},
        // UT and words 1..3 unanswered, though carried out: read back, they hold.
        FaultCase{"silent", {{"cmd", "fault"}, {"mode", "silent"}, {"count", 7}}, ""},
        // UT and words 1..3 refused: named, and written again on Yes.
        FaultCase{"nak",
                  {{"cmd", "fault"}, {"mode", "nak"}, {"count", 7}},
                  "Error Writing!!!\nThe controller holds other values than the image in words 01-03.\n"
                  "Write these words again ?"},
        // Garbled read-backs of words 1..2 (SP, GP each): read again at the end.
        FaultCase{"garbled", {{"cmd", "fault"}, {"mode", "garbled"}, {"count", 5}}, ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(WriteEep, NoToWritingAgainLeavesTheDifferingWordsAndSaysWhich) {
  load_new_words();
  fault("USB_DEVICE0", "nak", 3);  // UT, SP81, GP81
  dialogs.answers = {qtkit::Answer::yes, qtkit::Answer::no};
  click("Command7");
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[1].text,
            "Error Writing!!!\nThe controller holds other values than the image in word 01.\n"
            "Write these words again ?");
  EXPECT_EQ(dialogs.messages[1].buttons, qtkit::Buttons::yes_no);
  const auto held = controller_eeprom();
  EXPECT_EQ(held[1], sample_words()[0]);
  for (int i = 2; i <= 63; ++i) EXPECT_EQ(held[i], new_words()[i - 1]) << "word " << i;
}

TEST_F(WriteEep, WriteSelOnALateControllerWritesTheSelectedWords) {
  unlock();
  load_new_words();
  select_words({2, 50});
  ASSERT_EQ(machine->control("USB_DEVICE0", {{"cmd", "fault"}, {"mode", "late"}, {"ms", 400}})["ok"], true);
  click("Command12");
  EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text;
  const auto held = controller_eeprom();
  EXPECT_EQ(held[2], new_words()[1]);
  EXPECT_EQ(held[50], new_words()[49]);
  EXPECT_EQ(held[3], sample_words()[2]);
}

TEST_F(WriteEep, WriteSelOnAControllerThatRefusesNamesTheWordsAndWritesThemAgain) {
  unlock();
  load_new_words();
  select_words({2, 50});
  fault("USB_DEVICE0", "nak", 3);  // UT, SP82, GP82
  dialogs.answers = {qtkit::Answer::yes};
  click("Command12");
  EXPECT_EQ(dialogs.texts(),
            std::vector<std::string>{"Error Writing!!!\nThe controller holds other values than the image in word 02.\n"
                                     "Write these words again ?"});
  const auto held = controller_eeprom();
  EXPECT_EQ(held[2], new_words()[1]);
  EXPECT_EQ(held[50], new_words()[49]);
}

TEST(WordList, NamesRunsOfWordsAsRanges) {
  EXPECT_EQ(word_list({}), "");
  EXPECT_EQ(word_list({5}), "word 05");
  EXPECT_EQ(word_list({1, 2}), "words 01 02");
  EXPECT_EQ(word_list({1, 2, 3, 7, 9, 10, 11, 12}), "words 01-03 07 09-12");
}

}  // namespace
}  // namespace romsmith::test
