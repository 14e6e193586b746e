// Read EEP through the driver: what the controller is asked, how its replies
// become the image, the list and the checksum, and what a failing
// controller leaves behind.
#include <algorithm>
#include <set>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <kelc/host.h>

#include "editor_fixture.h"
#include "image_files.h"

namespace romsmith::test {
namespace {

std::vector<std::string> word_reads() {
  std::vector<std::string> frames;
  char text[8];
  for (int i = 1; i <= 63; ++i) {
    std::snprintf(text, sizeof text, "GP%02X", 0x80 + i);
    frames.push_back(text);
  }
  return frames;
}

std::vector<std::string> with_ut_first(std::vector<std::string> frames) {
  frames.insert(frames.begin(), "UT");
  return frames;
}

std::string expected_checksum(const std::vector<int>& words) {
  unsigned sum = 0;
  for (int i = 1; i <= 63; ++i)
    if (i != 23) sum += (words[i - 1] >> 8) + (words[i - 1] & 0xFF);
  char text[8];
  std::snprintf(text, sizeof text, "%X", sum & 0xFFFF);
  return text;
}

long count_of(const std::vector<std::string>& frames, const std::string& frame) {
  return std::count(frames.begin(), frames.end(), frame);
}

class ReadEep : public EditorTest {
 protected:
  // A different image in the window beforehand, from a file.
  void load_other_image() {
    std::vector<int> words(63, 0x5A5A);
    const auto bytes = bin_bytes(image_of(words));
    write_bytes(file("other.bin"), {bytes.begin(), bytes.end()});
    load_bin(file("other.bin"));
    ASSERT_EQ(text_of("Label3"), "other.bin");
    dialogs.clear();
    clear_frames();
  }
};

// Replies 10 ms to 1 s late: a word is read right or given up ("??"),
// never taken from the late reply of the word before it.
TEST_F(ReadEep, LateRepliesNeverGiveAWordAnotherWordsValue) {
  const std::vector<int> truth = controller_eeprom();
  for (const int late_ms : {10, 90, 140, 400, 1000}) {
    SCOPED_TRACE("late " + std::to_string(late_ms) + " ms");
    ASSERT_EQ(machine->control("USB_DEVICE0", {{"cmd", "fault"}, {"mode", "late"}, {"ms", late_ms}})["ok"], true);
    read_eep();
    ASSERT_EQ(machine->control("USB_DEVICE0", {{"cmd", "fault"}, {"mode", "none"}})["ok"], true);
    const auto listed = lines();
    int read_right = 0;
    for (size_t i = 0; i < listed.size(); ++i) {
      const int word = static_cast<int>(i) + 1;
      if (listed[i].find("??") != std::string::npos) continue;
      EXPECT_EQ(form->image()[static_cast<size_t>(word)].value(), truth[static_cast<size_t>(word)]) << "word " << word;
      ++read_right;
    }
    // Inside the 160 ms wait every word comes at once; a later reply is taken
    // by a retry of the same word, never by the next word.
    if (late_ms <= 140) {
      EXPECT_EQ(read_right, 63);
    }
    std::printf("late %d ms: %d of 63 words read\n", late_ms, read_right);
    EXPECT_EQ(controller_eeprom(), truth);
  }
}

TEST_F(ReadEep, AsksForEveryWordAndListsWhatTheControllerHolds) {
  const std::uint64_t start = kelc::now_ms();
  read_eep();
  const std::uint64_t took = kelc::now_ms() - start;

  EXPECT_EQ(received(), with_ut_first(word_reads()));
  // The UT wait, then 160 ms for each word.
  EXPECT_GE(took, 100u + 63 * 160);
  EXPECT_LT(took, 100u + 63 * 160 + 100);

  const auto listed = lines();
  ASSERT_EQ(listed.size(), 63u);
  EXPECT_EQ(listed[0], "01  0A  1F  ");
  // Word 5 answered 01 '1' '2' 'A' 'B' 0D.
  EXPECT_EQ(listed[4], "05  12  AB  ");
  EXPECT_EQ((form->image()[5]), (EepromWord{0x12, 0xAB}));
  EXPECT_EQ(listed[22], "23* 1A  27  ");
  EXPECT_EQ(text_of("Label10").toStdString(), expected_checksum(sample_words()));
  EXPECT_EQ(text_of("Label3"), "On Controller");
  EXPECT_TRUE(control<QPushButton>("Command10")->isEnabled());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ReadEep, KeepsTheWindowBusyAndCountingWhileItReads) {
  std::set<QString> counted;
  bool busy_shown = true;
  bool buttons_off = true;
  on_wait([&] {
    if (text_of("Label5").isEmpty()) return;  // the UT wait comes before the counting
    counted.insert(text_of("Label5"));
    busy_shown = busy_shown && control<QLabel>("Label1")->isVisible();
    buttons_off = buttons_off && control<QPushButton>("Command2")->isHidden() &&
                  !control<QPushButton>("Command5")->isEnabled() && !control<QPushButton>("Command4")->isEnabled();
  });
  read_eep();
  on_wait({});

  EXPECT_EQ(counted.size(), 63u);
  EXPECT_TRUE(counted.contains("01") && counted.contains("63"));
  EXPECT_TRUE(busy_shown);
  EXPECT_TRUE(buttons_off);
  EXPECT_FALSE(control<QLabel>("Label1")->isVisible());
  EXPECT_FALSE(control<QLabel>("Label5")->isVisible());
  EXPECT_TRUE(control<QPushButton>("Command2")->isVisible());
  EXPECT_TRUE(control<QPushButton>("Command4")->isEnabled());
}

TEST_F(ReadEep, SixFailedAttemptsGiveAWordUpAndTheNextFailureGivesUpAtOnce) {
  // UT, six tries of word 1, one of word 2.
  fault("USB_DEVICE0", "silent", 1 + 6 + 1);
  read_eep();

  const auto frames = received();
  EXPECT_EQ(count_of(frames, "GP81"), 6);
  EXPECT_EQ(count_of(frames, "GP82"), 1);
  EXPECT_EQ(count_of(frames, "GP83"), 1);
  const auto listed = lines();
  ASSERT_EQ(listed.size(), 63u);
  EXPECT_EQ(listed[0], "01  ??  ??  ");
  EXPECT_EQ(listed[1], "02  ??  ??  ");
  EXPECT_EQ(listed[2], "03  06  13  ");
  EXPECT_EQ(form->image()[1], EepromWord{});
  EXPECT_EQ(text_of("Label10"), "??");
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ReadEep, AGoodReplyStartsTheAttemptsAgain) {
  // Word 1 answers at its sixth try; word 2 fails once and is then read.
  fault("USB_DEVICE0", "silent", 1 + 5);
  bool faulted = false;
  on_wait([&] {
    if (!faulted && received().size() == 7) {
      fault("USB_DEVICE0", "silent", 1);
      faulted = true;
    }
  });
  read_eep();
  on_wait({});

  const auto frames = received();
  EXPECT_EQ(count_of(frames, "GP81"), 6);
  EXPECT_EQ(count_of(frames, "GP82"), 2);
  EXPECT_EQ(lines()[0], "01  0A  1F  ");
  EXPECT_EQ(lines()[1], "02  05  12  ");
  EXPECT_NE(text_of("Label10"), "??");
}

TEST_F(ReadEep, FourWordsGivenUpInARowEndTheReadAndKeepTheImageItHad) {
  load_other_image();
  const auto before = lines();
  const EepromImage image_before = form->image();
  fault("USB_DEVICE0", "silent", 1 + 6 + 1 + 1 + 1);
  read_eep();

  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Error Reading!!!"});
  const auto frames = received();
  EXPECT_EQ(count_of(frames, "GP84"), 1);
  EXPECT_EQ(count_of(frames, "GP85"), 0);
  EXPECT_EQ(lines(), before);
  EXPECT_EQ(form->image(), image_before);
  EXPECT_EQ(text_of("Label3"), "other.bin");
  EXPECT_TRUE(control<QPushButton>("Command2")->isVisible());
}

TEST_F(ReadEep, RepliesThatAreNotAWordAreTriedAgain) {
  // Lower-case digits, wrong bytes, half a reply, noise before it, a
  // refusal: each costs one attempt.
  for (const char* mode : {"lowercase", "garbled", "short", "leading", "nak"}) {
    SCOPED_TRACE(mode);
    clear_frames();
    fault("USB_DEVICE0", mode, 2);
    read_eep();
    EXPECT_EQ(count_of(received(), "GP81"), 2);
    EXPECT_EQ(lines()[0], "01  0A  1F  ");
    EXPECT_EQ(lines()[62].substr(0, 12), "63  42  4F  ");
    EXPECT_NE(text_of("Label10"), "??");
  }
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ReadEep, AControllerUnpluggedInTheMiddleEndsTheReadAndTheWindowGoesOn) {
  load_other_image();
  const auto before = lines();
  bool unplugged = false;
  on_wait([&] {
    if (!unplugged && received().size() >= 21) {
      fault("USB_DEVICE0", "unplug", 10000);
      unplugged = true;
    }
  });
  read_eep();
  on_wait({});

  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Error Reading!!!"});
  EXPECT_EQ(lines(), before);
  EXPECT_EQ(text_of("Label3"), "other.bin");

  // Plugged in again, the next read works.
  fault("USB_DEVICE0", "none", 1);
  dialogs.clear();
  read_eep();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(lines()[4], "05  12  AB  ");
  EXPECT_EQ(text_of("Label3"), "On Controller");
}

TEST_F(ReadEep, ClosingTheWindowInTheMiddleStopsTheRead) {
  bool closed = false;
  on_wait([&] {
    if (!closed && received().size() >= 11) {
      closed = true;
      form->close();
    }
  });
  read_eep();
  on_wait({});
  const auto frames = received();
  ASSERT_GE(frames.size(), 3u);
  // The closing frames are the last the controller got.
  EXPECT_EQ(std::vector<std::string>(frames.end() - 2, frames.end()), (std::vector<std::string>{"MS", "MS"}));
  EXPECT_EQ(count_of(frames, "GP8B"), 0);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(ReadEep, WithoutItsManagerTheControllerCannotBeOpened) {
  load_other_image();
  const auto before = lines();
  machine->stop_managers();
  read_eep();
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"NVT Handler Error! Please select the device again"});
  EXPECT_EQ(lines(), before);
  EXPECT_TRUE(control<QPushButton>("Command2")->isVisible());
}

TEST_F(ReadEep, TheMarkerFileUnlocksTheEditorAfterARead) {
  write_text(file("mkmk.mk"), "");
  read_eep();
  EXPECT_EQ(lines()[4], "05  12  AB  Calibration #2 X");
  EXPECT_EQ(lines()[62], "63  42  4F  Reserved");
}

}  // namespace
}  // namespace romsmith::test
