// Direct-serial mode: the editor takes COM1 from the RS232 driver and talks
// to the controller itself. One real-time test over the emulator's serial
// line; the failures on the virtual clock.
#include <algorithm>
#include <chrono>
#include <thread>

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <nlohmann/json.hpp>

#include "editor_fixture.h"
#include "image_files.h"

namespace romsmith::test {
namespace {

class DirectSerial : public EditorTest {
 protected:
  void tick_serial_box() { QTest::mouseClick(control<QCheckBox>("Check1"), Qt::LeftButton); }
  void load_other_image() {
    const auto bytes = bin_bytes(image_of(std::vector<int>(63, 0x5A5A)));
    write_bytes(file("other.bin"), {bytes.begin(), bytes.end()});
    load_bin(file("other.bin"));
    dialogs.clear();
    clear_frames();
  }
};

TEST_F(DirectSerial, APortThatCannotBeOpenedIsReportedAndTheImageStays) {
  // The linked RS232 controller has no serial line behind COM1.
  load_other_image();
  const auto before = lines();
  const QString checksum = text_of("Label10");
  tick_serial_box();
  read_eep();

  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.starts_with("COM1 Open Error !!")) << dialogs.messages[0].text;
  EXPECT_EQ(received("RS232_DEVICE0"), std::vector<std::string>{"MI"});  // the driver let go of it
  EXPECT_EQ(lines(), before);
  EXPECT_EQ(text_of("Label3"), "other.bin");
  EXPECT_EQ(text_of("Label10"), checksum);
}

TEST_F(DirectSerial, AWriteWithoutThePortIsReportedAndSendsNoWord) {
  load_other_image();
  const auto held_before = controller_eeprom("RS232_DEVICE0");
  tick_serial_box();
  dialogs.answers = {qtkit::Answer::yes};
  click("Command7");
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_TRUE(dialogs.messages[1].text.starts_with("COM1 Open Error !!")) << dialogs.messages[1].text;
  EXPECT_EQ(received("RS232_DEVICE0"), std::vector<std::string>{"MI"});
  EXPECT_EQ(controller_eeprom("RS232_DEVICE0"), held_before);
  EXPECT_TRUE(control<QCheckBox>("Check1")->isChecked());
}

TEST_F(DirectSerial, WriteSelWithNothingSelectedSendsNothing) {
  load_other_image();
  tick_serial_box();
  select_words({});
  click("Command12");
  EXPECT_TRUE(received("RS232_DEVICE0").empty());
  EXPECT_TRUE(received("USB_DEVICE0").empty());
  EXPECT_TRUE(dialogs.messages.empty());
}

std::vector<int> serial_words() {
  std::vector<int> words;
  for (int i = 1; i <= 63; ++i) words.push_back(0x2000 + i * 0x0102);
  return words;
}

class SerialLine : public DirectSerial {
 protected:
  std::string description() const override {
    nlohmann::json controller{{"name", "RS232_DEVICE0"}, {"interface", "rs232"}, {"attach", "serial"},
                              {"com", 1},                {"eeprom", serial_words()}};
    return nlohmann::json{{"virtual_clock", false}, {"controllers", {controller}}}.dump();
  }
};

TEST_F(SerialLine, ReadsAndWritesTheEepromOnTheLineAndGivesThePortBack) {
  ASSERT_EQ(form->module().ctrname, "RS232_DEVICE0");
  tick_serial_box();
  read_eep();
  ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text;
  EXPECT_EQ(text_of("Label3"), "OnBoard(RS)");
  EXPECT_EQ(form->image(), image_of(serial_words()));
  EXPECT_EQ(lines()[4], "05  25  0A  ");
  const auto asked = received("RS232_DEVICE0");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), "MI");  // the driver's release of the port
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "GPBF"), 1);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "UT"), 0);

  std::vector<int> written = serial_words();
  for (int& word : written) word ^= 0x0F0F;
  const auto bytes = bin_bytes(image_of(written));
  write_bytes(file("new.bin"), {bytes.begin(), bytes.end()});
  load_bin(file("new.bin"));
  clear_frames();
  dialogs.answers = {qtkit::Answer::yes};
  click("Command7");
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Are you sure ??"});
  const auto held = controller_eeprom("RS232_DEVICE0");
  EXPECT_EQ(std::vector<int>(held.begin() + 1, held.end()), written);
  const auto sent = received("RS232_DEVICE0");
  EXPECT_EQ(sent.size(), 63u);
  EXPECT_EQ(sent.front(), "SP81" + [&] {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", written[0]);
    return std::string(text);
  }());

  // Leaving, the editor gives the port back: the driver reaches the
  // controller again with the closing frame.
  clear_frames();
  dialogs.answers = {qtkit::Answer::no};
  click("Command4");
  const auto closing = received("RS232_DEVICE0");
  ASSERT_FALSE(closing.empty());
  EXPECT_EQ(closing.back(), "MS");
}

// Replies 300 ms late on the editor's own line (its wait is 100 ms): a word
// is read right or given up, never taken from another word's late reply.
TEST_F(SerialLine, LateRepliesNeverGiveAWordAnotherWordsValue) {
  tick_serial_box();
  ASSERT_EQ(machine->control("RS232_DEVICE0", {{"cmd", "fault"}, {"mode", "late"}, {"ms", 300}, {"count", 6}})["ok"],
            true);
  read_eep();
  const auto listed = lines();
  ASSERT_FALSE(listed.empty());
  int read_right = 0;
  for (size_t i = 0; i < listed.size(); ++i) {
    if (listed[i].find("??") != std::string::npos) continue;
    EXPECT_EQ(form->image()[i + 1].value(), serial_words()[i]) << "word " << i + 1;
    ++read_right;
  }
  EXPECT_GE(read_right, 59) << "only the first words meet the late replies";
}

// On the line the acknowledge confirms a word; a word refused is read back,
// named, and written again on Yes.
TEST_F(SerialLine, WriteSelOnTheLineWritesAgainTheWordsTheControllerRefused) {
  tick_serial_box();
  unlock();
  std::vector<int> written = serial_words();
  for (int& word : written) word ^= 0x0F0F;
  const auto bytes = bin_bytes(image_of(written));
  write_bytes(file("new.bin"), {bytes.begin(), bytes.end()});
  load_bin(file("new.bin"));
  select_words({3, 4, 40});
  clear_frames();
  bool refused = false;
  on_wait([&] {
    if (refused) return;
    refused = true;
    // Waiting after SP83: once the controller has it, the next frame, SP84, is refused.
    const auto has_sp83 = [&] {
      const auto frames = received("RS232_DEVICE0");
      return std::any_of(frames.begin(), frames.end(), [](const std::string& f) { return f.starts_with("SP83"); });
    };
    for (int i = 0; i < 200 && !has_sp83(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    fault("RS232_DEVICE0", "nak", 1);
  });
  dialogs.clear();
  dialogs.answers = {qtkit::Answer::yes};
  click("Command12");
  on_wait({});
  EXPECT_EQ(dialogs.texts(),
            std::vector<std::string>{"Error Writing!!!\nThe controller holds other values than the image in word 04.\n"
                                     "Write these words again ?"});
  const auto held = controller_eeprom("RS232_DEVICE0");
  for (const int word : {3, 4, 40}) EXPECT_EQ(held[word], written[word - 1]) << "word " << word;
  EXPECT_EQ(held[5], serial_words()[4]);
  const auto sent = received("RS232_DEVICE0");
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& f) { return f.starts_with("SP84"); }), 2);
}

}  // namespace
}  // namespace romsmith::test
