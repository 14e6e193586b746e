// eep_backup.exe and eep_restore.exe started as the utility starts them, in
// a working folder of their own: the backup file they write, and the
// controller and settings a restore brings back.
#include <gtest/gtest.h>

#include <kelapi/binding.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "backup_file.h"
#include "launched_program.h"
#include "outside_machine.h"

namespace outside::test {
namespace {

namespace fs = std::filesystem;

// The settings as the library reports them, read here on their own.
struct Settings {
  // The fields are in the order settings() fills them by aggregate initialisation, so the two must
  // change together.
  int report_mode, manual_right_click, sound_type, right_click_time, right_click_enabled, double_click_speed,
      double_click_area, report_status, up_sound, down_sound, rotation, buzzer_frequency, buzzer_duration;
  bool operator==(const Settings&) const = default;
};

// gtest prints a Settings through this when an EXPECT_EQ on two of them fails.
std::ostream& operator<<(std::ostream& out, const Settings& s) {
  return out << "mode " << s.report_mode << ", manual " << s.manual_right_click << ", sound " << s.sound_type
             << ", hold " << s.right_click_time << ", right click " << s.right_click_enabled << ", speed "
             << s.double_click_speed << ", area " << s.double_click_area << ", status " << s.report_status
             << ", up " << s.up_sound << ", down " << s.down_sound << ", rotation " << s.rotation << ", buzzer "
             << s.buzzer_frequency << "/" << s.buzzer_duration;
}

class Controller {
 public:
  // The list of attached controllers is refreshed before the name is opened. The same is done
  // everywhere a controller is opened here.
  explicit Controller(const std::string& name) {
    kelapi::bound::GetExistControllers();
    handle_ = kelapi::bound::OpenController(name.c_str());
    EXPECT_GE(handle_, 0) << name;
  }
  ~Controller() { kelapi::bound::CloseController(handle_); }

  void set(const Settings& s) const {
    namespace api = kelapi::bound;
    // These four take no handle and return nothing checked. The calls after them take the handle,
    // and each must return 1.
    api::SetManualRightClick(s.manual_right_click);
    api::Set_Sound_Type(s.sound_type);
    api::Set_BuzzerFreq(s.buzzer_frequency);
    api::Set_BuzzerDuration(s.buzzer_duration);
    EXPECT_EQ(api::SetRightClickTime(handle_, s.right_click_time), 1);
    EXPECT_EQ(api::EnableRightClick(handle_, static_cast<BYTE>(s.right_click_enabled)), 1);
    EXPECT_EQ(api::SetDoubleClickSpeed(handle_, static_cast<BYTE>(s.double_click_speed)), 1);
    EXPECT_EQ(api::SetDoubleClickArea(handle_, static_cast<BYTE>(s.double_click_area)), 1);
    // Any non-zero report status is passed as 2, and zero as 0.
    EXPECT_EQ(api::DisableTouchReport(handle_, s.report_status ? 2 : 0), 1);
    EXPECT_EQ(api::EnableUpSound(handle_, s.up_sound), 1);
    EXPECT_EQ(api::EnableDownSound(handle_, s.down_sound), 1);
    EXPECT_EQ(api::SetRotation(handle_, static_cast<BYTE>(s.rotation)), 1);
    EXPECT_EQ(api::SetReportMode(handle_, static_cast<BYTE>(s.report_mode)), 1);
    // Reads every setting back, so a value the controller did not keep fails here and not later in
    // the test.
    EXPECT_EQ(settings(), s) << "the settings took";
  }

  Settings settings() const {
    namespace api = kelapi::bound;
    return {api::GetReportMode(handle_),         api::Get_Manual_RightClick_Status(),  api::Get_Sound_Type(),
            api::GetRightClickTime(handle_),     api::GetRightClickEnabled(handle_),   api::GetDoubleClickSpeed(handle_),
            api::GetDoubleClickArea(handle_),    api::GetReportStatus(handle_),        api::GetUpSoundStatus(handle_),
            api::GetDownSoundStatus(handle_),    api::GetRotation(handle_),            api::Get_BuzzerFreq(),
            api::Get_BuzzerDuration()};
  }

  // Writes parameter words straight into the stored set ("SP" AA HHLL).
  void write_word(int address, int value) const {
    char frame[16];
    // The frame is SOH, "SP", two hex digits of address, four of value, then CR: 10 bytes.
    // WriteBuffer sends those 10, without the terminating null. For example, 0xA0 and 0x1234 give
    // "\x01SPA01234\r".
    std::snprintf(frame, sizeof frame, "\x01SP%02X%04X\r", address, value);
    // The read buffer is emptied first, so an earlier answer still waiting there is discarded.
    kelapi::bound::FlushReadBuffer(handle_);
    EXPECT_NE(kelapi::bound::WriteBuffer(handle_, frame, 10), 0);
  }

 private:
  int handle_ = -1;
};

// The two sets differ in every field, so a restore that brings back kFirst after kSecond shows in
// each setting.
const Settings kFirst{3, 1, 2, 800, 1, 3, 2, 1, 1, 0, 2, 3000, 40};
const Settings kSecond{1, 0, 1, 1200, 0, 8, 5, 0, 0, 1, 1, 500, 100};

std::string read_text(const fs::path& file) {
  // Binary mode keeps the CR LF as written, so whole files can be compared byte for byte.
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each test runs once per controller name. Each test also gets a fresh machine, with a panel and
// two empty folders under its root. machine is declared before the paths, so root() is ready when
// they are built.
class BackupRestore : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    fs::create_directories(work);
    fs::create_directories(elsewhere);
  }
  std::string controller() const { return GetParam(); }
  // Index 0 of this vector is not in the backup: backup word k-1 is compared with entry k below.
  std::vector<int> words() const { return eeprom_words(machine, controller()); }

  kelc::test::TestMachine machine{machine_with_panel()};
  fs::path work = machine.root() / "work";
  fs::path elsewhere = machine.root() / "elsewhere";
};

TEST_P(BackupRestore, RestoreBringsEveryWordAndSettingBack) {
  Controller c(controller());
  c.set(kFirst);
  c.write_word(0xA0, 0x1234);
  c.write_word(0x85, 0x0ABC);  // a calibration word

  std::string said;
  // run_to_end starts the command in work, collects its output in said and returns its exit code.
  ASSERT_EQ(run_to_end("eep_backup.exe " + controller(), work, &said), 0) << said;
  const std::string backup = read_text(work / "usrdef.eep");
  const ParsedBackup parsed = parse_backup(backup);
  ASSERT_TRUE(parsed.contents) << parsed.error;
  const std::vector<int> saved_words = words();
  for (int k = 1; k <= kBackupWords; ++k) {
    const ParameterWord w = parsed.contents->words[static_cast<size_t>(k - 1)];
    // A file word holds its high byte and low byte, so the stored value is high*256+low.
    EXPECT_EQ(w.high * 256 + w.low, saved_words[static_cast<size_t>(k)]) << "word " << k;
  }
  EXPECT_EQ(parsed.contents->settings.rotation, 2);
  EXPECT_EQ(parsed.contents->settings.buzzer_frequency, 3000);
  EXPECT_EQ(parsed.contents->settings.right_click_time, 800);

  // Changes the settings and three words, among them one not touched before, so the restore has
  // something to undo.
  c.set(kSecond);
  c.write_word(0xA0, 0x4321);
  c.write_word(0x85, 0x0123);
  c.write_word(0x9E, 0x3021);
  ASSERT_NE(words(), saved_words);

  // The capitalised spelling must work just as the lowercase one does.
  ASSERT_EQ(run_to_end("EEP_Restore.exe " + controller(), work, &said), 0) << said;
  EXPECT_EQ(words(), saved_words);
  EXPECT_EQ(c.settings(), kFirst);
  // A second backup now is the first one again, to the byte.
  ASSERT_EQ(run_to_end("eep_backup.exe " + controller(), elsewhere, &said), 0) << said;
  EXPECT_EQ(read_text(elsewhere / "usrdef.eep"), backup);
}

TEST_P(BackupRestore, DamagedBackupIsRefusedAndChangesNothing) {
  Controller c(controller());
  c.set(kFirst);
  std::string said;
  ASSERT_EQ(run_to_end("eep_backup.exe " + controller(), work, &said), 0) << said;
  std::string text = read_text(work / "usrdef.eep");
  // One parameter byte changed by hand: the sum no longer adds up.
  const size_t at = text.find("\r\n") + 2;
  text.replace(at, text.find("\r\n", at) - at, " 99  99 ");
  std::ofstream(work / "usrdef.eep", std::ios::binary) << text;

  c.set(kSecond);
  const std::vector<int> before = words();
  // Clears the frames, so the counts below cover only the restore run.
  machine.clear_frames(controller());
  // A refused restore ends with 2 and names the damaged line, the sum's.
  ASSERT_EQ(run_to_end("eep_restore.exe " + controller(), work, &said), 2);
  EXPECT_NE(said.find("usrdef.eep is damaged"), std::string::npos) << said;
  EXPECT_NE(said.find("line 51"), std::string::npos) << said;
  EXPECT_EQ(words(), before);
  EXPECT_EQ(c.settings(), kSecond);
  EXPECT_EQ(frames_received(machine, controller(), "SP"), 0);
  EXPECT_EQ(frames_received(machine, controller(), "MI"), 0) << "the controller was not even opened";
}

// Each test runs once against the USB controller and once against the RS232 one.
INSTANTIATE_TEST_SUITE_P(Controllers, BackupRestore, ::testing::Values("USB_DEVICE0", "RS232_DEVICE0"));

class BackupFiles : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(work); }
  kelc::test::TestMachine machine{machine_with_panel()};
  fs::path work = machine.root() / "work";
};

TEST_F(BackupFiles, WithoutANameOnAMachineOfTwoControllersNothingIsDone) {
  std::string said;
  for (const char* program : {"eep_backup.exe", "eep_restore.exe"}) {
    SCOPED_TRACE(program);
    // The restore gets a backup file first, so its refusal comes from the missing name and not
    // from a missing file.
    if (std::string(program) == "eep_restore.exe") {
      ASSERT_EQ(run_to_end("eep_backup.exe USB_DEVICE0", work, &said), 0) << said;
    }
    const std::vector<int> usb = eeprom_words(machine, "USB_DEVICE0");
    const std::vector<int> rs232 = eeprom_words(machine, "RS232_DEVICE0");
    machine.clear_frames("USB_DEVICE0");
    machine.clear_frames("RS232_DEVICE0");
    // With two controllers and no name, both programs end with 2. Their message lists the attached
    // controllers and the command line to use.
    EXPECT_EQ(run_to_end(program, work, &said), 2);
    EXPECT_NE(said.find("more than one controller is attached (USB_DEVICE0, RS232_DEVICE0); name the one to use: " +
                        std::string(program) + " CONTROLLER"),
              std::string::npos)
        << said;
    // No parameter read frame reached either controller, and no word changed.
    EXPECT_EQ(frames_received(machine, "USB_DEVICE0", "GP") + frames_received(machine, "RS232_DEVICE0", "GP"), 0);
    EXPECT_EQ(eeprom_words(machine, "USB_DEVICE0"), usb);
    EXPECT_EQ(eeprom_words(machine, "RS232_DEVICE0"), rs232);
  }
}

TEST_F(BackupFiles, TheBackupOfOneControllerIsNotRestoredIntoAnother) {
  std::string said;
  ASSERT_EQ(run_to_end("eep_backup.exe RS232_DEVICE0", work, &said), 0) << said;
  const std::string text = read_text(work / "usrdef.eep");
  // The backup ends with a line naming its controller after the 52 lines.
  EXPECT_TRUE(text.ends_with("!!!\r\nController: RS232_DEVICE0\r\n")) << text;

  Controller usb("USB_DEVICE0");
  usb.write_word(0x90, 0x0777);
  const std::vector<int> before = eeprom_words(machine, "USB_DEVICE0");
  machine.clear_frames("USB_DEVICE0");
  // The restore is refused with 2 before anything is written, so no SP frame arrives and the words
  // stay as they were.
  EXPECT_EQ(run_to_end("eep_restore.exe USB_DEVICE0", work, &said), 2);
  EXPECT_NE(said.find("usrdef.eep is the backup of RS232_DEVICE0 and was not restored into USB_DEVICE0"),
            std::string::npos)
      << said;
  EXPECT_EQ(eeprom_words(machine, "USB_DEVICE0"), before);
  EXPECT_EQ(frames_received(machine, "USB_DEVICE0", "SP"), 0);
}

// A file of the 52 lines alone (the utility's own, or an older program's)
// does not say whose it is: it is restored into the controller named.
TEST_F(BackupFiles, AFileWithoutItsControllerIsRestoredIntoTheNamedOne) {
  std::string said;
  ASSERT_EQ(run_to_end("eep_backup.exe USB_DEVICE0", work, &said), 0) << said;
  const std::vector<int> saved = eeprom_words(machine, "USB_DEVICE0");
  std::string text = read_text(work / "usrdef.eep");
  // Cuts the file just before the controller line, leaving the 52 lines alone.
  text.erase(text.find("Controller: "));
  // The file is saved as EEPDEF.EEP after usrdef.eep is removed, so the restore must find and name
  // the other file name.
  fs::remove(work / "usrdef.eep");
  std::ofstream(work / "EEPDEF.EEP", std::ios::binary) << text;

  Controller c("USB_DEVICE0");
  // Changes a word after the backup, so the restore visibly puts the saved value back.
  c.write_word(0x90, 0x0777);
  ASSERT_EQ(run_to_end("eep_restore.exe USB_DEVICE0", work, &said), 0) << said;
  EXPECT_NE(said.find("EEPDEF.EEP is restored into USB_DEVICE0"), std::string::npos) << said;
  EXPECT_EQ(eeprom_words(machine, "USB_DEVICE0"), saved);
}

TEST_F(BackupFiles, AFailedBackupKeepsTheOldFile) {
  std::string said;
  ASSERT_EQ(run_to_end("eep_backup.exe USB_DEVICE0", work, &said), 0) << said;
  const std::string old = read_text(work / "usrdef.eep");
  // From here the controller's answers are garbled, so the second backup cannot read the words.
  ASSERT_EQ(machine.control("USB_DEVICE0", {{"cmd", "fault"}, {"mode", "garbled"}})["ok"], true);
  ASSERT_EQ(run_to_end("eep_backup.exe USB_DEVICE0", work, &said), 2);
  EXPECT_NE(said.find("could not be read; no backup was written"), std::string::npos) << said;
  EXPECT_EQ(read_text(work / "usrdef.eep"), old);
  // The folder still holds only the old usrdef.eep.
  EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator{}), 1) << "no temporary file left";
}

TEST_F(BackupFiles, RestoreWithoutAFileOrControllerEndsWithTwo) {
  std::string said;
  // With no backup file, the restore fails on that first.
  EXPECT_EQ(run_to_end("eep_restore.exe", work, &said), 2);
  EXPECT_NE(said.find("there is no backup file"), std::string::npos) << said;
  ASSERT_EQ(run_to_end("eep_backup.exe USB_DEVICE0", work, &said), 0) << said;
  // A controller that is not attached, and an extra argument to the backup, each end with 2.
  EXPECT_EQ(run_to_end("eep_restore.exe USB_DEVICE8", work, &said), 2);
  EXPECT_NE(said.find("USB_DEVICE8 is not attached"), std::string::npos) << said;
  EXPECT_EQ(run_to_end("eep_backup.exe USB_DEVICE0 extra", work, &said), 2);
}

}  // namespace
}  // namespace outside::test
