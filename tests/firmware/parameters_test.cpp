// Working parameters, EEPROM words and how GP / SP / PL / R / RD move values
// between them and the state file.
#include "controller_fixture.h"

#include "fwemu/eeprom_file.h"
#include "fwemu/factory_eeprom.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace fwemu::test {
namespace {

// Reads the whole file as raw bytes through stream iterators. A file that cannot be opened gives
// an empty Bytes, because the unopened stream's iterator already equals the end iterator.
Bytes file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Working parameter 0x01 and EEPROM word 25 are separate values. GP99 reads the word directly,
// since EEPROM words are addressed as 0x80 plus the word number (0x80 + 25 = 0x99). SP changes
// only the working value until PL saves it.
TEST_F(ControllerTest, WorkingParameterChangesAtOnceAndReachesEepromOnlyWithPL) {
  EXPECT_EQ(exchange("SP012005"), kAck);
  EXPECT_EQ(exchange("GP01"), frame("2005"));
  EXPECT_EQ(exchange("GP99"), frame("1003")) << "EEPROM word 25 untouched before PL";

  // A restart rebuilds the working set from the EEPROM, so the unsaved 0x2005 falls back to the
  // stored 0x1003.
  restart();
  EXPECT_EQ(exchange("GP01"), frame("1003")) << "an unsaved working value is lost at power-off";

  EXPECT_EQ(exchange("SP012005"), kAck);
  // PL copies the working set into its EEPROM words. After it, GP99 and, after a restart, GP01
  // both read 0x2005.
  EXPECT_EQ(exchange("PL"), kAck);
  EXPECT_EQ(exchange("GP99"), frame("2005"));
  restart();
  EXPECT_EQ(exchange("GP01"), frame("2005"));
  EXPECT_EQ(controller().eeprom_word(25), 0x2005);
}

// Maps each working address to the EEPROM word it is saved in and reloaded from. Addresses 0x01 to
// 0x03 map to words 25 to 27, 0x05 maps to word 29, and the 18 addresses 0x10 to 0x21 map to words
// 1 to 18, giving 22 pairs in all.
TEST_F(ControllerTest, EveryWorkingParameterMirrorsItsWord) {
  struct Mirror {
    uint8_t address;
    int word;
  };
  std::vector<Mirror> mirrors{{0x01, 25}, {0x02, 26}, {0x03, 27}, {0x05, 29}};
  for (int i = 0; i < 18; ++i) mirrors.push_back({static_cast<uint8_t>(0x10 + i), 1 + i});

  for (const auto& m : mirrors) {
    // Each word gets its own value so that a swapped mapping shows up; word 25, for example, gets
    // 0xA019.
    const uint16_t value = static_cast<uint16_t>(0xA000 + m.word);
    char sp[16];
    // Builds the frame text from the address and the value, e.g. "SP01A019" for address 0x01 and
    // word 25.
    std::snprintf(sp, sizeof sp, "SP%02X%04X", m.address, value);
    ASSERT_EQ(exchange(sp), kAck) << sp;
  }
  // A single PL saves every mirrored working value at once.
  EXPECT_EQ(exchange("PL"), kAck);
  for (const auto& m : mirrors) EXPECT_EQ(controller().eeprom_word(m.word), 0xA000 + m.word) << "word " << m.word;

  // And back: EEPROM words reach the working set through R.
  for (const auto& m : mirrors) {
    char sp[16];
    // Writes the EEPROM word directly at address 0x80 plus the word; word 25 gives "SP995019".
    std::snprintf(sp, sizeof sp, "SP%02X%04X", 0x80 + m.word, 0x5000 + m.word);
    ASSERT_EQ(exchange(sp), kAck) << sp;
    // Writing a word leaves its working value at what the earlier PL saved.
    EXPECT_EQ(get(m.address), 0xA000 + m.word) << "working value waits for R";
  }
  // R reloads every working value from its EEPROM word in one step.
  EXPECT_EQ(exchange("R"), kAck);
  for (const auto& m : mirrors) EXPECT_EQ(get(m.address), 0x5000 + m.word) << "address " << int{m.address};
}

// R throws away the unsaved 0x0A40. GP02 then shows word 26's stored value, 0x7D40, which is the
// same word-26 value the file test below finds.
TEST_F(ControllerTest, ResetDropsUnsavedWorkingValues) {
  EXPECT_EQ(exchange("SP020A40"), kAck);
  EXPECT_EQ(exchange("R"), kAck);
  EXPECT_EQ(exchange("GP02"), frame("7D40"));
}

// Writing a word through SP81 reaches eeprom.bin before the ack. The file holds 64 little-endian
// 16-bit words in 128 bytes, so word 1 sits at bytes 2 and 3, with the low byte 0x34 first.
TEST_F(ControllerTest, EepromWordPersistsAtOnceInTheDocumentedFileLayout) {
  EXPECT_EQ(exchange("SP811234"), kAck);
  const Bytes stored = file_bytes(state_dir() / "eeprom.bin");
  ASSERT_EQ(stored.size(), 128u);
  EXPECT_EQ(stored[2], 0x34);
  EXPECT_EQ(stored[3], 0x12);
  // An untouched word keeps its stored value; word 26 starts at byte offset 52.
  EXPECT_EQ(stored[2 * 26], 0x40) << "word 26 low byte";
  EXPECT_EQ(stored[2 * 26 + 1], 0x7D) << "word 26 high byte";

  restart();
  EXPECT_EQ(exchange("GP81"), frame("1234"));
  // Working address 0x10 mirrors word 1, so the working set loaded at start shows the saved word.
  EXPECT_EQ(exchange("GP10"), frame("1234")) << "working set loaded from the EEPROM at start";
}

// Measured against a working parameter's write, a frame of the same length
// answered from RAM, so the line's own time cancels out.
TEST_F(ControllerTest, EepromWordIsAcknowledgedAfterItsProgrammingTime) {
  // The reference is a RAM-only write: its reply delay is the line time for an eight-character
  // frame plus handling.
  controller().receive(frame("SP010A40"), now_);
  const uint64_t in_ram = *controller().next_due() - now_;
  EXPECT_EQ(controller().take_due(now_ + in_ram), kAck);

  now_ += 100;
  controller().receive(frame("SP811234"), now_);
  // The read is queued behind the write, so its reply cannot come before the programming time
  // ends.
  controller().receive(frame("GP81"), now_);
  const uint64_t programmed = *controller().next_due() - now_;
  // The upper bound allows 1 ms of slack for rounding of the programming time.
  EXPECT_GE(programmed, in_ram + Controller::kWordProgrammingMs);
  EXPECT_LE(programmed, in_ram + Controller::kWordProgrammingMs + 1);
  // One millisecond before the due time nothing is sent, not even a partial reply.
  EXPECT_TRUE(controller().take_due(now_ + programmed - 1).empty()) << "busy programming";
  Bytes sent = controller().take_due(now_ + programmed);
  ASSERT_GE(sent.size(), kAck.size());
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 3), kAck);
  // Collects whatever is left so that the read's reply counts whether it came in the same batch as
  // the ack or later.
  const Bytes rest = controller().take_due(now_ + 1000);
  sent.insert(sent.end(), rest.begin(), rest.end());
  Bytes expected = kAck;
  const Bytes word = frame("1234");
  expected.insert(expected.end(), word.begin(), word.end());
  EXPECT_EQ(sent, expected) << "the read is answered after the write";
}

// First makes both the EEPROM (words 31 and 30) and working address 0x01 differ from factory. RD
// must then restore the factory image in memory, in the working set and in eeprom.bin.
TEST_F(ControllerTest, RestoreDefaultsResetsEepromAndWorkingSet) {
  EXPECT_EQ(exchange("SP9F0101"), kAck);
  EXPECT_EQ(exchange("SP014444"), kAck);
  EXPECT_EQ(exchange("SP9E3021"), kAck);
  EXPECT_EQ(exchange("RD"), kAck);
  EXPECT_EQ(controller().eeprom(), factory_eeprom());
  EXPECT_EQ(exchange("GP01"), frame("1003"));
  EXPECT_EQ(read_eeprom_file(state_dir() / "eeprom.bin"), factory_eeprom());
}

// The description supplies 63 words filling words 1 to 63 with their own numbers, while word 0
// stays 0. Working 0x01 therefore starts at word 25's value, 25 = 0x0019.
TEST_F(ControllerTest, StartingImageDependsOnTheStateFile) {
  ControllerDescription described = usb_controller();
  std::array<uint16_t, 63> words{};
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(i + 1);
  described.eeprom = words;

  // No file: the description's words, written out at once.
  restart(described);
  EXPECT_EQ(controller().eeprom_word(0), 0);
  EXPECT_EQ(controller().eeprom_word(1), 1);
  EXPECT_EQ(controller().eeprom_word(63), 63);
  EXPECT_EQ(exchange("GP01"), frame("0019")) << "working 0x01 from word 25";
  // When no state file exists, start writes the image out straight away.
  EXPECT_EQ(read_eeprom_file(state_dir() / "eeprom.bin"), controller().eeprom());

  // A file beats the description.
  EXPECT_EQ(exchange("SP810777"), kAck);
  restart(described);
  EXPECT_EQ(controller().eeprom_word(1), 0x0777);

}

// A damaged state file is somebody's data gone wrong, not a missing one:
// the controller refuses to start, names the file and the fault, and keeps it.
TEST_F(ControllerTest, DamagedEepromFileIsRefusedAndKept) {
  const auto path = state_dir() / "eeprom.bin";
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* message;
  };
  // Returns a maker that writes n bytes of 0x34. path is captured by reference and n by value, so
  // each maker keeps its own size.
  auto sized = [&](std::size_t n) {
    return [&, n] { std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(n, '\x34'); };
  };
  const std::vector<Case> cases{
      {"empty", sized(0), "is 0 bytes long, not 128"},
      {"short", sized(127), "is 127 bytes long, not 128"},
      {"long", sized(129), "is 129 bytes long, not 128"},
      {"double", sized(256), "is 256 bytes long, not 128"},
      {"dangling link", [&] { std::filesystem::create_symlink(state_dir() / "gone.bin", path); },
       "is a link to a file that does not exist"},
      {"folder", [&] { std::filesystem::create_directory(path); }, "is a folder"},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "is a FIFO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(state_dir());
    // remove_all clears whatever the previous case left at the path, whether a file, link, folder
    // or FIFO.
    std::filesystem::remove_all(path);
    c.make();
    // symlink_status records the dangling link as a link without following it.
    const auto before = std::filesystem::symlink_status(path).type();
    // Only a regular file has a size to compare; links, folders and FIFOs record 0 and skip the
    // size check.
    const auto size = std::filesystem::is_regular_file(path) ? std::filesystem::file_size(path) : 0;
    try {
      restart();
      ADD_FAILURE() << "a damaged file was accepted";
    } catch (const EepromFileError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(path.string()));
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message));
    }
    // An unchanged type, and for files an unchanged size, shows the controller neither replaced
    // nor deleted the damaged entry.
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), before) << "the damaged file was replaced";
    if (std::filesystem::is_regular_file(path)) EXPECT_EQ(std::filesystem::file_size(path), size);
  }
  std::filesystem::remove_all(path);
  // With the path removed, start falls back to the factory image.
  restart();
  EXPECT_EQ(controller().eeprom(), factory_eeprom()) << "a missing file starts from the factory image";
}

// A writer killed between its write and its rename leaves a temporary behind;
// the next start clears it, but never a live writer's.
TEST_F(ControllerTest, StaleTemporariesAreRemovedAtStart) {
  std::filesystem::create_directories(state_dir());
  // A numeric suffix the test expects to be treated as a dead writer's temporary and removed.
  const auto dead = state_dir() / "eeprom.bin.tmp.2147483646";
  // The suffix is the parent process's pid; that process is running, so its temporary counts as
  // live and must stay.
  const auto live = state_dir() / ("eeprom.bin.tmp." + std::to_string(::getppid()));
  // A suffix that is not a number is not treated as a writer's temporary and is left alone.
  const auto other = state_dir() / "eeprom.bin.tmp.notapid";
  for (const auto& p : {dead, live, other}) std::ofstream(p) << "x";
  restart();
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_TRUE(std::filesystem::exists(other));
  // Clearing temporaries does not stop start from writing a full 128-byte eeprom.bin.
  EXPECT_EQ(file_bytes(state_dir() / "eeprom.bin").size(), 128u);
}

TEST_F(ControllerTest, UnsavableChangeIsRefusedAndNotTaken) {
  EXPECT_EQ(exchange("SP811111"), kAck);
  // A directory in the file's place makes every rename onto it fail.
  std::filesystem::remove(state_dir() / "eeprom.bin");
  std::filesystem::create_directories(state_dir() / "eeprom.bin" / "blocker");

  // The refused write is not taken in memory either, so GP81 still reads the 0x1111 saved before
  // the blocker appeared.
  EXPECT_EQ(exchange("SP811234"), kRefusal);
  EXPECT_EQ(exchange("GP81"), frame("1111"));
  EXPECT_EQ(exchange("SP014444"), kAck) << "working values need no file";
  // A refused PL leaves word 25 at 0x1003.
  EXPECT_EQ(exchange("PL"), kRefusal);
  EXPECT_EQ(exchange("GP99"), frame("1003"));
  // Any direct EEPROM word write is refused while the file cannot be replaced, not just word 1.
  EXPECT_EQ(exchange("SP9C0480"), kRefusal);
  EXPECT_EQ(exchange("RD"), kRefusal);
  EXPECT_EQ(exchange("GP01"), frame("4444")) << "a refused RD leaves the working set alone";
  // The refusal persists while the blocker stays; the earlier refusals leave nothing behind that
  // would let PL succeed.
  EXPECT_EQ(exchange("PL"), kRefusal);
  // No temporary files are left behind.
  for (const auto& entry : std::filesystem::directory_iterator(state_dir()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST(ControllerState, UnusableStateFolderFailsConstruction) {
  TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  // The state folder path runs through a regular file, so the folder cannot be created.
  // Construction throws std::system_error instead of starting without storage.
  EXPECT_THROW({ Controller c(usb_controller(), dir.path() / "file" / "sub"); }, std::system_error);
}

}  // namespace
}  // namespace fwemu::test
