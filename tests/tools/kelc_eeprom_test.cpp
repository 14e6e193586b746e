// kelc eeprom, backup and restore: images and backups through the library's
// raw channel, checked against what the controller holds.
#include "kelc_controller_machine.h"

#include "backup_file.h"
#include "image_files.h"

#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <sstream>

namespace kelc::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;

// Binary mode keeps the \r\n line ends, which the check sum edit in the backup test searches for.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Words 1..63 of an image file, as the controller's EEPROM dump lists them.
std::vector<std::uint16_t> image_words(const romsmith::EepromImage& image) {
  // Index 0 is skipped, so the result holds 63 words.
  std::vector<std::uint16_t> words;
  for (int i = 1; i <= 63; ++i) words.push_back(image[static_cast<std::size_t>(i)].value());
  return words;
}
// Drops word 0 and keeps words 1 to 63 to line up with image_words; the input needs at least 64
// words.
std::vector<std::uint16_t> controller_words(const std::vector<std::uint16_t>& eeprom) {
  return {eeprom.begin() + 1, eeprom.begin() + 64};
}

TEST_F(KelcControllerMachine, EepromReadWriteAndDiffThroughBothFileForms) {
  // An empty file gives kelc a path inside the scratch root to write the image to.
  const fs::path original = root.write_file("original.bin", "");
  const auto read = root.kelc({"eeprom", "USB_DEVICE0", "read", original.string(), "--json"});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  EXPECT_TRUE(read.err.empty()) << "no progress bar when standard error is not a terminal";
  const auto loaded = romsmith::read_bin_file(original);
  ASSERT_TRUE(loaded.ok()) << loaded.error;
  // The image read must equal what the controller holds now, word for word.
  EXPECT_EQ(image_words(loaded.image), controller_words(eeprom("USB_DEVICE0")));
  // The JSON check sum must match romsmith's own check sum of the loaded image.
  EXPECT_EQ(nlohmann::json::parse(read.out).at("checksum"), romsmith::checksum_text(loaded.image));
  // Touch reports held back for the read, the report mode applied again after.
  const auto received = frames("USB_DEVICE0");
  ASSERT_FALSE(received.empty());
  // The first frame is 01 4D 49 0D. 01 4D 53 0D is the frame that ctl set report-mode drawing
  // sends, per the EverySetting cases.
  EXPECT_EQ(received.front(), "USB_DEVICE0 rx 01 4D 49 0D");
  EXPECT_THAT(received, Contains("USB_DEVICE0 rx 01 47 50 42 46 0D"));
  EXPECT_THAT(received, Contains("USB_DEVICE0 rx 01 4D 53 0D"));

  // Words 5 and 40 change. Each pair is high byte then low byte, so word 5 becomes 0x12AB, which
  // diff prints as file 12AB.
  romsmith::EepromImage changed = loaded.image;
  changed[5] = {0x12, 0xAB};
  changed[40] = {0x0F, 0xF0};
  std::string error;
  const fs::path edited = root.write_file("edited.eep", "");
  // Saved as .eep, so write and diff read the text form while read produced the .bin form.
  ASSERT_TRUE(romsmith::save_eep_file(edited, changed, error)) << error;

  // diff lists each differing word as the controller value then the file value, and ends with a
  // count: 2 here.
  const auto diff = root.kelc({"eeprom", "USB_DEVICE0", "diff", edited.string()});
  EXPECT_EQ(diff.exit_code, 0) << diff.err;
  EXPECT_THAT(diff.out, HasSubstr("word 5: controller " ));
  EXPECT_THAT(diff.out, HasSubstr("file 12AB\nword 40: controller "));
  EXPECT_THAT(diff.out, HasSubstr("2 words differ from "));

  // Cleared so that the frame check after the write sees only the write's own traffic.
  clear_frames("USB_DEVICE0");
  const auto write = root.kelc({"eeprom", "USB_DEVICE0", "write", edited.string(), "--json"});
  ASSERT_EQ(write.exit_code, 0) << write.out << write.err;
  // An empty differences array means every written word read back as written.
  EXPECT_EQ(nlohmann::json::parse(write.out).at("differences"), nlohmann::json::array());
  EXPECT_EQ(controller_words(eeprom("USB_DEVICE0")), image_words(changed));
  // Each word written, then read back.
  EXPECT_THAT(frames("USB_DEVICE0"), ::testing::IsSupersetOf({"USB_DEVICE0 rx 01 53 50 38 35 31 32 41 42 0D",
                                                              "USB_DEVICE0 rx 01 47 50 38 35 0D"}));

  // After the write, the JSON form of diff also finds nothing.
  const auto same = root.kelc({"eeprom", "USB_DEVICE0", "diff", edited.string(), "--json"});
  EXPECT_EQ(nlohmann::json::parse(same.out).at("differences"), nlohmann::json::array());
}

// On the virtual clock: a controller that answers every frame 40 ms late
// makes the read last about 40 ms a word, not the editor's fixed 160 ms.
TEST_F(KelcControllerMachine, EepromReadWaitsForEachReplyNotForAFixedTime) {
  // Each reply now comes 40 ms late on the virtual clock.
  ASSERT_EQ(root.kelc({"fault", "USB_DEVICE0", "late", "--ms", "40"}).exit_code, 0);
  const fs::path file = root.write_file("late.bin", "");
  const auto read = root.kelc({"eeprom", "USB_DEVICE0", "read", file.string(), "--json"});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  const auto elapsed = nlohmann::json::parse(read.out).at("elapsed_ms").get<int>();
  // 63 words at 40 ms give at least 2520 ms. The upper bound of 63 × 50 = 3150 ms leaves 10 ms of
  // slack a word.
  EXPECT_GE(elapsed, 63 * 40);
  EXPECT_LT(elapsed, 63 * 50);
  EXPECT_EQ(image_words(romsmith::read_bin_file(file).image), controller_words(eeprom("USB_DEVICE0")));
}

// Runs kelc with its standard error on a terminal (a pseudo-terminal whose
// other side is read here) and returns what appeared there.
std::string terminal_stderr_of_kelc(const std::vector<std::string>& args) {
  // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // On failure the returned text holds none of the substrings the test looks for, so the test
  // fails.
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no pseudo-terminal";
  // The child side, opened here and handed to kelc as its standard error.
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, terminal, STDERR_FILENO);
  const std::string program = program_path("kelc").string();
  // argv[0] is the program path, and the array ends with nullptr as posix_spawn requires.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // environ gives kelc this process's environment. Afterwards the parent closes its own copy of
  // the child side: once kelc exits, no one holds it and the read loop can end.
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(terminal);
  std::string seen;
  // If the spawn failed, nothing is read and an empty string comes back.
  if (spawned == 0) {
    std::array<char, 4096> chunk{};
    // Read until the child's side closes (EIO once no one holds it).
    for (ssize_t n; (n = ::read(master, chunk.data(), chunk.size())) > 0;) seen.append(chunk.data(), static_cast<size_t>(n));
    ::waitpid(pid, nullptr, 0);
  }
  ::close(master);
  // Holds all the raw bytes kelc wrote to the terminal, escape sequences included.
  return seen;
}

// On a terminal, the read draws a bar that reaches 63/63 and ends by erasing the rest of its line
// with ESC [K.
TEST_F(KelcControllerMachine, EepromReadDrawsAProgressBarOnATerminal) {
  const fs::path file = root.write_file("bar.bin", "");
  const std::string seen =
      terminal_stderr_of_kelc({"eeprom", "USB_DEVICE0", "read", file.string(), "--root", root.path().string()});
  EXPECT_THAT(seen, HasSubstr("reading USB_DEVICE0 ["));
  EXPECT_THAT(seen, HasSubstr("] 63/63"));
  EXPECT_THAT(seen, ::testing::EndsWith("\033[K")) << "the bar's line is cleared at the end";
}

TEST_F(KelcControllerMachine, EepromWriteNamesTheWordsThatDoNotReadBack) {
  // 128 zero bytes, 64 two-byte words: a .bin of the size that is accepted, unlike ShortBin's 100
  // bytes.
  const fs::path image = root.write_file("image.bin", std::string(128, '\0'));
  // Read before the write, so the unchanged contents can be compared afterwards.
  const auto before = eeprom("RS232_DEVICE0");
  ASSERT_EQ(root.kelc({"fault", "RS232_DEVICE0", "nak"}).exit_code, 0);
  // Every write is refused, so all 63 words are listed, each with read_back null, and the exit
  // code is 1.
  const auto write = root.kelc({"eeprom", "RS232_DEVICE0", "write", image.string(), "--json"});
  EXPECT_EQ(write.exit_code, 1);
  const auto differences = nlohmann::json::parse(write.out).at("differences");
  ASSERT_EQ(differences.size(), 63u);
  EXPECT_EQ(differences[0], (nlohmann::json{{"word", 1}, {"written", "0000"}, {"read_back", nullptr}}));
  EXPECT_EQ(eeprom("RS232_DEVICE0"), before) << "a refused SP changes nothing";
}

// One file that must be refused: a name for the listing, the command, the file name whose
// extension matters, the content and the expected message.
struct DamagedFile {
  const char* name;
  const char* command;  // eeprom write or restore
  const char* file;
  std::string content;
  const char* message;
};
// Shows the case name in failure messages.
void PrintTo(const DamagedFile& c, std::ostream* os) { *os << c.name; }

std::string eep_with_word_62_low(int low) {
  std::string text;
  for (int i = 0; i < 64; ++i) text += i == 62 ? " 0  " + std::to_string(low) + " \r\n" : " 0  0 \r\n";
  return text;
}

class KelcDamagedFile : public KelcControllerMachine, public ::testing::WithParamInterface<DamagedFile> {};

TEST_P(KelcDamagedFile, IsRefusedBeforeAnythingIsSent) {
  const DamagedFile& c = GetParam();
  const fs::path file = root.write_file(c.file, c.content);
  // restore takes the file directly; the other commands go under eeprom, with the command as
  // subcommand.
  const std::vector<std::string> args = std::string(c.command) == "restore"
                                            ? std::vector<std::string>{"restore", "RS232_DEVICE0", file.string()}
                                            : std::vector<std::string>{"eeprom", "RS232_DEVICE0", c.command, file.string()};
  const auto result = root.kelc(args);
  // Exit 2 and an empty frame log show the file is refused before any frame is sent.
  EXPECT_EQ(result.exit_code, 2) << result.out;
  EXPECT_THAT(result.err, HasSubstr(c.message));
  EXPECT_TRUE(frames("RS232_DEVICE0").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KelcDamagedFile,
    ::testing::Values(
        DamagedFile{"ShortBin", "write", "short.bin", std::string(100, '\0'), "not an EEPROM image"},
        DamagedFile{"EepNumberTooLarge", "write", "large.eep", " 300  0 \r\n", "not an EEPROM image"},
        DamagedFile{"EepTooFewNumbers", "diff", "few.eep", " 1  2 \r\n", "not an EEPROM image"},
        DamagedFile{"HidSettingLeavesNvtMode", "write", "hid.eep", eep_with_word_62_low(1), "word 62 (HID Setting)"},
        DamagedFile{"NeitherBinNorEep", "write", "image.txt", std::string(128, '\0'), "must end in .bin"},
        DamagedFile{"BackupOfOneLine", "restore", "one.eep", "junk\r\n", "has 1 lines instead of 52"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(KelcControllerMachine, BackupAndRestoreBringWordsAndSettingsBack) {
  // Rotation 90 is set first so that the backup's settings hold it; it shows there as 1.
  ASSERT_EQ(root.kelc({"ctl", "USB_DEVICE0", "set", "rotation", "90"}).exit_code, 0);
  const fs::path file = root.write_file("usrdef.eep", "");
  const auto backup = root.kelc({"backup", "USB_DEVICE0", file.string()});
  ASSERT_EQ(backup.exit_code, 0) << backup.err;
  const auto parsed = outside::parse_backup(read_text(file));
  ASSERT_TRUE(parsed.contents) << parsed.error;
  EXPECT_EQ(parsed.contents->settings.rotation, 1);
  const auto words = eeprom("USB_DEVICE0");
  // Backup entry k-1 holds word k as high and low bytes: high × 256 + low must equal the
  // controller's word k, for words 1 to 35.
  for (int k = 1; k <= 35; ++k)
    EXPECT_EQ(parsed.contents->words[static_cast<std::size_t>(k - 1)].high * 256 +
                  parsed.contents->words[static_cast<std::size_t>(k - 1)].low,
              words[static_cast<std::size_t>(k)])
        << "word " << k;

  // Change a backed-up word and a setting, then put the backup back.
  const fs::path zeros = root.write_file("zeros.eep", eep_with_word_62_low(0));
  // Zeroes the backed-up words and then changes rotation, so the restore has both to bring back.
  ASSERT_EQ(root.kelc({"eeprom", "USB_DEVICE0", "write", zeros.string()}).exit_code, 0);
  ASSERT_EQ(root.kelc({"ctl", "USB_DEVICE0", "set", "rotation", "180"}).exit_code, 0);
  const auto restore = root.kelc({"restore", "USB_DEVICE0", file.string(), "--json"});
  ASSERT_EQ(restore.exit_code, 0) << restore.out << restore.err;
  // An empty problems array means restore had nothing to report.
  EXPECT_EQ(nlohmann::json::parse(restore.out).at("problems"), nlohmann::json::array());
  const auto restored = eeprom("USB_DEVICE0");
  for (int k = 1; k <= 35; ++k) EXPECT_EQ(restored[static_cast<std::size_t>(k)], words[static_cast<std::size_t>(k)]) << k;
  // Rotation reads 90 again, so the restore brought the setting back as well as the words.
  EXPECT_EQ(root.kelc({"ctl", "USB_DEVICE0", "get", "rotation"}).out, "90\n");

  // A backup whose check sum does not add up is refused.
  std::string damaged = read_text(file);
  const auto sum_line = damaged.rfind("\r\n", damaged.rfind("\r\n") - 1);   // the end of line 51
  const auto sum_start = damaged.rfind("\r\n", sum_line - 1) + 2;
  damaged.replace(sum_start, sum_line - sum_start, " 1 ");
  const auto refused = root.kelc({"restore", "USB_DEVICE0", root.write_file("bad.eep", damaged).string()});
  // A bad check sum is refused as bad input, exit 2.
  EXPECT_EQ(refused.exit_code, 2);
}

TEST_F(KelcControllerMachine, BackupOfASilentControllerWritesNoFile) {
  ASSERT_EQ(root.kelc({"fault", "USB_DEVICE0", "silent"}).exit_code, 0);
  // The path is not created beforehand, so fs::exists below shows that kelc wrote no file.
  const fs::path file = root.path().parent_path() / "none.eep";
  const auto backup = root.kelc({"backup", "USB_DEVICE0", file.string()});
  EXPECT_EQ(backup.exit_code, 1);
  EXPECT_THAT(backup.err, HasSubstr("stopped answering"));
  EXPECT_FALSE(fs::exists(file));
}

// Real time: the RS232 controller behind a pty at 9600 baud.
TEST(KelcSerialEeprom, WriteThenReadRoundTripsAnImage) {
  ScratchRoot root;
  // With virtual_clock false, the serial link runs in real time.
  const auto up = root.kelc({"machine", "up", root.write_file("serial.json", R"({"virtual_clock": false,
      "controllers": [{"name": "RS232_DEVICE0", "attach": "serial", "com": 1}]})").string()});
  ASSERT_EQ(up.exit_code, 0) << up.out << up.err;
  const fs::path first = root.write_file("first.bin", "");
  ASSERT_EQ(root.kelc({"eeprom", "RS232_DEVICE0", "read", first.string()}).exit_code, 0);
  auto image = romsmith::read_bin_file(first).image;
  // Words 40 to 50 get their own index as high byte and 0x5A as low, e.g. word 40 = 0x285A.
  for (int i = 40; i <= 50; ++i) image[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), 0x5A};
  std::string error;
  const fs::path edited = root.write_file("edited.eep", "");
  ASSERT_TRUE(romsmith::save_eep_file(edited, image, error)) << error;

  const auto write = root.kelc({"eeprom", "RS232_DEVICE0", "write", edited.string()});
  ASSERT_EQ(write.exit_code, 0) << write.out << write.err;
  // The write's own read-back reports every word as it was written.
  EXPECT_THAT(write.out, HasSubstr("every word reads back as written"));
  const fs::path second = root.write_file("second.bin", "");
  ASSERT_EQ(root.kelc({"eeprom", "RS232_DEVICE0", "read", second.string()}).exit_code, 0);
  // A separate read must also give the edited words, beyond the write's own check.
  EXPECT_EQ(image_words(romsmith::read_bin_file(second).image), image_words(image));
}

}  // namespace
}  // namespace kelc::test
