// The start-up parameter backup: the file it writes (from the emulated
// controller, and from scripted replies for the error limits and edge
// values), which name it takes, and "Release Comport and Exit".
#include <QPushButton>

#include <fstream>
#include <numeric>
#include <sstream>

#include "file_size_limit.h"
#include "readback_fixture.h"

namespace panelora::test {
namespace {

namespace fs = std::filesystem;

// First and last lines of every backup file; start-up judges an existing file by its first line
// (see the cases below).
constexpr const char* kFirstLine = "!!!__Don't_Modify_This_File_Please__!!";
constexpr const char* kLastLine = "   !!! Don't Modify This File Please !!!";

// Reads raw bytes, so the CR LF pairs reach crlf_lines unchanged.
std::string file_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The file's lines without their CR LF; every line must have one.
std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  // start ends just past the last CR LF, so any bytes after it fail this check: "a\r\nb" gives
  // {"a"}, with start 3 against size 4.
  EXPECT_EQ(start, text.size()) << "text after the last line end";
  return lines;
}

// Collects every integer in the line up to the first token that is not one: " 3 4 x 5" gives {3,
// 4}.
std::vector<long> numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<long> found;
  for (long n; in >> n;) found.push_back(n);
  return found;
}

using StartupBackup = PaneloraTest;

TEST_F(StartupBackup, FirstStartWritesTheFactoryCopyFromTheController) {
  up();
  frmMain& window = start();
  ASSERT_FALSE(window.ended());
  EXPECT_TRUE(dialogs.messages.empty());
  // usrdef.eep is written only when an eepdef.eep already exists (see the tests below).
  ASSERT_TRUE(fs::exists(folder / "eepdef.eep"));
  EXPECT_FALSE(fs::exists(folder / "usrdef.eep"));
  const std::vector<std::string> lines = crlf_lines(file_text(folder / "eepdef.eep"));
  // The first marker, 35 word lines, 14 setting lines, the checksum line and the last marker.
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[0], kFirstLine);
  EXPECT_EQ(lines[51], kLastLine);

  const nlohmann::json words = machine->control("USB_DEVICE0", {{"cmd", "eeprom"}})["words"];
  long sum = 0;
  for (std::size_t k = 1; k <= 35; ++k) {
    const int word = words[k].get<int>();
    char expected[32];
    // Word k goes on line k as its high and low byte in decimal, padded by spaces: 0x12AB gives "
    // 18  171 ".
    std::snprintf(expected, sizeof expected, " %d  %d ", word >> 8, word & 0xFF);
    EXPECT_EQ(lines[k], expected) << "word " << k;
    // The checksum adds both bytes of each word, then each setting value.
    sum += (word >> 8) + (word & 0xFF);
  }
  for (std::size_t line = 36; line < 50; ++line) {
    const std::vector<long> value = numbers(lines[line]);
    ASSERT_EQ(value.size(), 1u) << lines[line];
    EXPECT_EQ(lines[line], " " + std::to_string(value[0]) + " ");
    sum += value[0];
  }
  EXPECT_EQ(lines[49], lines[38]);  // the sound type twice
  EXPECT_EQ(lines[50], " " + std::to_string(sum) + " ");

  // What the controller saw of it: the identity read, reporting stopped, the
  // 35 words in order, reporting on again.
  const std::vector<std::string> sent = commands();
  // The backup's reads are found by their first address; the UT and MI before it belong to the
  // same sequence.
  auto first_backup_read = std::find(sent.begin(), sent.end(), "GP81");
  ASSERT_NE(first_backup_read, sent.end());
  std::vector<std::string> expected{"UT", "MI"};
  // 0x81 to 0xA3 is 35 addresses, one per word line.
  for (int k = 0x81; k <= 0xA3; ++k) {
    char address[8];
    std::snprintf(address, sizeof address, "GP%02X", k);
    expected.emplace_back(address);
  }
  expected.emplace_back("MS");
  // Two commands before GP81 and 36 from it: the 2 + 35 + 1 commands built above.
  EXPECT_EQ(std::vector<std::string>(first_backup_read - 2, first_backup_read + 36), expected);
}

TEST_F(StartupBackup, AValidBackupIsKeptAndAnInvalidOneLeadsToTheUserCopy) {
  struct Case {
    const char* file;
    std::string first_line;
    bool backup_made;
  };
  // An upper-case EEPDEF.EEP with the right first line is kept as a valid backup. A first line
  // holding only part of the marker, or anything else, is not, and start-up then reads the
  // controller into usrdef.eep.
  const std::vector<Case> cases{
      {"EEPDEF.EEP", kFirstLine, false},
      {"eepdef.eep", "Modify_This_File", true},  // at the first position: no backup
      {"eepdef.eep", "x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_line);
    window_.reset();
    machine.reset();
    // Each case gets an empty working folder, so files from the previous one do not count.
    fs::remove_all(folder);
    fs::create_directory(folder);
    up();
    // Written after up() and before start(), so start-up finds it.
    write_file(c.file, {c.first_line, "kept"});
    const std::string before = file_text(folder / c.file);
    frmMain& window = start();
    ASSERT_FALSE(window.ended());
    // Start-up never rewrites an existing file, valid or not.
    EXPECT_EQ(file_text(folder / c.file), before);
    EXPECT_EQ(fs::exists(folder / "usrdef.eep"), c.backup_made);
    const std::vector<std::string> sent = commands();
    // GP81 is sent exactly when usrdef.eep is written.
    EXPECT_EQ(std::find(sent.begin(), sent.end(), "GP81") != sent.end(), c.backup_made);
  }
}

// The backup against scripted replies.
class Backup : public ReadbackTest {
 protected:
  void SetUp() override {
    ReadbackTest::SetUp();
    // Every GP command gets good_word unless replies are queued; the cases below rely on queued
    // ones being used first.
    standing_reply("GP", good_word);
  }
  std::vector<std::string> backup_lines() const { return crlf_lines(file_text(folder / "eepdef.eep")); }

  // A good word reply: 0x01, four hex digits and CR; it becomes " 18  171 " in the file.
  const std::string good_word = std::string("\x01") + "12AB" + "\r";
  // One digit instead of four.
  const std::string wrong_length = std::string("\x01") + "0\r";
  // Four digits, but no CR at the end.
  const std::string malformed = std::string("\x01") + "12AB" + "*";
};

TEST_F(Backup, AllDefaultsGiveTheChecksum2025) {
  reset();  // every getter reports 0, every word reads 0000
  // All words read 0000, so the checksum comes from the setting lines alone.
  standing_reply("GP", std::string("\x01") + "0000\r");
  frmMain& window = window_on_stand_in();
  window.module1.rdeep();
  EXPECT_TRUE(dialogs.messages.empty());
  std::string expected = std::string(kFirstLine) + "\r\n";
  for (int k = 0; k < 35; ++k) expected += " 0  0 \r\n";
  // The 14 setting lines when every getter reports 0, then their sum: 1 + 1 + 1000 + 6 + 6 + 1000
  // + 10 + 1 = 2025.
  for (const char* value : {" 1 ", " 0 ", " 1 ", " 1000 ", " 0 ", " 6 ", " 6 ", " 0 ", " 0 ", " 0 ", " 0 ", " 1000 ",
                            " 10 ", " 1 ", " 2025 "})
    expected += std::string(value) + "\r\n";
  expected += std::string(kLastLine) + "\r\n";
  EXPECT_EQ(file_text(folder / "eepdef.eep"), expected);
}

TEST_F(Backup, ErrorsInARowEndTheReadingAndAGoodReplyStartsTheCountAgain) {
  struct Case {
    const char* what;
    std::vector<std::string> replies;
    bool written;
    std::size_t reads;  // "GP" frames sent
  };
  // Two malformed replies in a row, three of the wrong length, or a wrong length then a malformed
  // reply end the reading after those reads, with an error and no file. Malformed then wrong
  // length does not, and a good reply between starts the count again, so all 35 words are read.
  const std::vector<Case> cases{
      {"two malformed in a row", {malformed, malformed}, false, 2},
      {"wrong length, then malformed", {wrong_length, malformed}, false, 2},
      {"three of the wrong length", {wrong_length, wrong_length, wrong_length}, false, 3},
      {"malformed, then wrong length", {malformed, wrong_length}, true, 35},
      {"a good reply between", {wrong_length, wrong_length, good_word, wrong_length, wrong_length}, true, 35},
      {"malformed, good, malformed", {malformed, good_word, malformed}, true, 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    standing_reply("GP", good_word);
    // Queued replies answer the first GP reads; the standing good_word answers the rest.
    for (const std::string& bytes : c.replies) reply("GP", bytes);
    dialogs.messages.clear();
    // Removed, so a file found afterwards can only come from this rdeep().
    fs::remove(folder / "eepdef.eep");
    frmMain& window = window_on_stand_in();
    window.module1.rdeep();
    const std::vector<std::string> sent = written();
    EXPECT_EQ(static_cast<std::size_t>(std::count_if(sent.begin(), sent.end(),
                                                     [](const std::string& s) { return s.starts_with("GP"); })),
              c.reads);
    EXPECT_EQ(sent.back(), "MS");  // reporting is switched on again in any case
    EXPECT_EQ(fs::exists(folder / "eepdef.eep"), c.written);
    if (!c.written) {
      EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Error Reading!!!"});
      continue;
    }
    EXPECT_TRUE(dialogs.messages.empty());
    const std::vector<std::string> lines = backup_lines();
    ASSERT_EQ(lines.size(), 52u);
    // A failed read leaves its word as " 0  0 ", a good one gives " 18  171 ".
    for (std::size_t i = 0; i < c.replies.size(); ++i)
      EXPECT_EQ(lines[1 + i], c.replies[i] == good_word ? " 18  171 " : " 0  0 ") << "word " << i + 1;
    // Word 35 comes from the standing good reply in every written case.
    EXPECT_EQ(lines[35], " 18  171 ");
  }
}

TEST_F(Backup, OutOfRangeSettingsAreWrittenAsTheirDefaults) {
  struct Case {
    const char* getter;
    int reported;
    std::size_t line;  // 1-based line of the file
    int written;
  };
  // Outside a setting's range the written value is its default, inside it the reported one:
  // GetRightClickTime 299 and 1201 become 1000, while 300 and 1200 stay.
  const std::vector<Case> cases{
      {"GetReportMode", 0, 37, 1},          {"GetReportMode", 3, 37, 3},
      {"GetReportMode", 4, 37, 1},          {"Get_Manual_RightClick_Status", -1, 38, 1},
      {"Get_Sound_Type", 0, 39, 2},         {"Get_Sound_Type", 2, 39, 2},
      {"GetRightClickTime", 299, 40, 1000}, {"GetRightClickTime", 300, 40, 300},
      {"GetRightClickTime", 1200, 40, 1200}, {"GetRightClickTime", 1201, 40, 1000},
      {"GetRightClickEnabled", 0x10000, 41, 0}, {"GetRightClickEnabled", 0x10001, 41, 1},
      {"GetDoubleClickSpeed", 11, 42, 6},   {"GetDoubleClickSpeed", 10, 42, 10},
      {"GetDoubleClickArea", 7, 43, 6},     {"GetDoubleClickArea", 1, 43, 1},
      {"GetReportStatus", 5, 44, 1},        {"GetUpSoundStatus", 0x20000, 45, 0},
      {"GetDownSoundStatus", 2, 46, 1},     {"GetRotation", 4, 47, 0},
      {"GetRotation", 3, 47, 3},            {"Get_BuzzerFreq", 199, 48, 1000},
      {"Get_BuzzerFreq", 12000, 48, 12000}, {"Get_BuzzerFreq", 12001, 48, 1000},
      {"Get_BuzzerDuration", 4, 49, 10},    {"Get_BuzzerDuration", 150, 49, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.getter) + " " + std::to_string(c.reported));
    reset();
    standing_reply("GP", good_word);
    set(c.getter, c.reported);
    fs::remove(folder / "eepdef.eep");
    frmMain& window = window_on_stand_in();
    window.module1.rdeep();
    const std::vector<std::string> lines = backup_lines();
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(numbers(lines[c.line - 1]), std::vector<long>{c.written});
    long sum = 0;
    // The checksum is checked again, so the replaced value must also be the one summed.
    for (std::size_t i = 1; i < 50; ++i)
      for (long n : numbers(lines[i])) sum += n;
    EXPECT_EQ(numbers(lines[50]), std::vector<long>{sum});
    EXPECT_EQ(lines[49], lines[38]);
  }
}

TEST_F(Backup, ControllerThatCannotBeOpenedGetsNoFile) {
  set("OpenController", -1);
  frmMain& window = window_on_stand_in();
  window.module1.rdeep();
  // With OpenController reporting -1, rdeep shows the handler error and sends nothing.
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"NVT Handler Error! Please select the device again"});
  EXPECT_FALSE(fs::exists(folder / "eepdef.eep"));
  EXPECT_TRUE(written().empty());
}

TEST_F(Backup, LaterBackupsReplaceTheUserCopyAndAFailedOneLeavesItAsItWas) {
  // An existing eepdef.eep, whatever it holds, is left as it is; rdeep writes usrdef.eep instead.
  write_file("eepdef.eep", {"factory"});
  frmMain& window = window_on_stand_in();
  window.module1.rdeep();
  EXPECT_EQ(file_text(folder / "eepdef.eep"), "factory\r\n");
  ASSERT_EQ(crlf_lines(file_text(folder / "usrdef.eep")).size(), 52u);

  write_file("usrdef.eep", {"the last backup"});
  {
    // The limit lives only in this block, so only this rdeep() writes under it and fails.
    const FileSizeLimit full(16);
    window.module1.rdeep();
  }
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_NE(dialogs.messages[0].text.find("was not written"), std::string::npos) << dialogs.messages[0].text;
  EXPECT_NE(dialogs.messages[0].text.find("usrdef.eep"), std::string::npos);
  // The failed write leaves the previous usrdef.eep byte for byte.
  EXPECT_EQ(file_text(folder / "usrdef.eep"), "the last backup\r\n");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 2u);  // nothing half-written left behind
}

// "Release Comport and Exit" on an RS232 controller.
class ReleasePort : public PaneloraTest {
 protected:
  frmMain& start_rs232() {
    nlohmann::json description = nlohmann::json::parse(kelc::test::linked_description());
    // Removing the first controller leaves the RS232 one for start() to pick.
    description["controllers"].erase(0);
    up(description.dump());
    write_valid_backup();
    return start();
  }
};

TEST_F(ReleasePort, AskedFirstThenThePortIsReleasedAndTheUtilityEnds) {
  frmMain& window = start_rs232();
  ASSERT_EQ(window.module1.ctrlname, "RS232_DEVICE0");
  ASSERT_FALSE(window.Command5->isHidden());
  click("Command5");
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text,
            "Remove the Driver(Release Comport) and Exit program?\n\rRestart the computer will Re_Connected again !!");
  EXPECT_EQ(dialogs.messages[0].caption, "Remove the Driver and Release Comport");
  EXPECT_EQ(dialogs.messages[0].buttons, qtkit::Buttons::yes_no);
  EXPECT_FALSE(window.ended());  // answered No

  // The second click's question is answered Yes.
  dialogs.answers = {qtkit::Answer::yes};
  clear_frames("RS232_DEVICE0");
  click("Command5");
  EXPECT_TRUE(window.ended());
  // The instance atom is gone once the utility has ended.
  EXPECT_EQ(GlobalFindAtomA(kInstanceName), 0);
  // The controller was quietened, then its port let go: the closing frames
  // of the exit sequence no longer reach it.
  const std::vector<std::string> sent = commands("RS232_DEVICE0");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), "MI");
  EXPECT_EQ(std::find(sent.begin(), sent.end(), "PL"), sent.end());
}

}  // namespace
}  // namespace panelora::test
