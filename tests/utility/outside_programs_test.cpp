// The buttons that start outside programs, with a stand-in program in the
// working folder (or the program folder) that records how it was started.
#include <QPushButton>
#include <QTest>

#include <fstream>

#include <run_program.h>

#include "readback_fixture.h"

namespace panelora::test {
namespace {

namespace fs = std::filesystem;

struct Launch {
  std::vector<std::string> args;
  std::string show;
  fs::path cwd;
};

// Puts the recording stand-in into the folder under the name.
void place_stand_in(const fs::path& dir, const std::string& name) {
  fs::create_directories(dir);
  fs::copy_file(kelc::test::program_path("launch-recorder"), dir / name, fs::copy_options::overwrite_existing);
}

// What the stand-in of that name recorded once it ran; nothing when it was
// not started within the time.
std::optional<Launch> launched(const fs::path& dir, const std::string& name, int timeout_ms = 10000) {
  const fs::path record = dir / (name + ".launch");
  if (!QTest::qWaitFor([&] { return fs::exists(record); }, timeout_ms)) return std::nullopt;
  Launch launch;
  std::ifstream in(record);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("arg: ")) launch.args.push_back(line.substr(5));
    if (line.starts_with("show: ")) launch.show = line.substr(6);
    if (line.starts_with("cwd: ")) launch.cwd = line.substr(5);
  }
  return launch;
}

class OutsidePrograms : public PaneloraTest {
 protected:
  frmMain& start_with_backup() {
    write_valid_backup();
    return start();
  }
};

TEST_F(OutsidePrograms, CalibrationRunsGetTheControllerNameAndANormalWindow) {
  struct Case {
    const char* button;
    const char* file;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases{
      {"cmd2pts", "cali_3p.exe", {"Cali_3p.exe", "USB_DEVICE0"}},
      {"cmd5pts", "linear.exe", {"linear.exe", "USB_DEVICE0", "-5"}},
      {"cmd9pts", "linear.exe", {"linear.exe", "USB_DEVICE0", "-9"}},
  };
  frmMain& window = start_with_backup();
  QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);  // unlocks "5 points" and "9 points"
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    fs::remove(folder / (std::string(c.file) + ".launch"));
    if (!fs::exists(folder / c.file)) place_stand_in(folder, c.file);  // the last one may still be ending
    click(c.button);
    const auto launch = launched(folder, c.file);
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->args, c.args);
    EXPECT_EQ(launch->show, "1");  // normal, with the focus
    EXPECT_TRUE(fs::equivalent(launch->cwd, folder));
  }
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_FALSE(window.ended());
}

TEST_F(OutsidePrograms, MissingCalibrationProgramIsReportedAndNothingStarts) {
  frmMain& window = start_with_backup();
  window.cmd9pts->setEnabled(true);
  place_stand_in(folder / "elsewhere", "linear.exe");  // not in the working folder
  click("cmd2pts");
  click("cmd9pts");
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[0].text, "Cali_3p.exe !?");
  EXPECT_EQ(dialogs.messages[1].text, "linear.exe !?");
  EXPECT_EQ(dialogs.messages[1].buttons, qtkit::Buttons::ok_cancel);
  EXPECT_FALSE(launched(folder / "elsewhere", "linear.exe", 300));
}

TEST_F(OutsidePrograms, DrawStartsTheFreeDrawingProgramMaximisedOnTheControllersDisplay) {
  frmMain& window = start_with_backup();
  window.programFolder = folder / "program files";  // a blank in the folder name
  place_stand_in(window.programFolder, "freedraw.exe");
  click("Command1");
  const auto launch = launched(window.programFolder, "freedraw.exe");
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->args, (std::vector<std::string>{window.programFolder.string() + "\\freedraw.exe", "-1"}));
  EXPECT_EQ(launch->show, "3");  // maximised, with the focus
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(OutsidePrograms, DrawWithoutTheProgramSaysSo) {
  frmMain& window = start_with_backup();
  place_stand_in(folder, "freedraw.exe");  // the working folder is not the program's
  window.programFolder = folder / "bin";
  click("Command1");
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"freedraw.exe !?"});
}

TEST_F(OutsidePrograms, BackupProgramStartsOnceAndTheUtilityRunsOn) {
  frmMain& window = start_with_backup();
  window.Command7->click();  // nothing there: nothing happens
  EXPECT_TRUE(window.Command7->isEnabled());
  place_stand_in(folder, "EEP_Backup.exe");
  window.Command7->click();
  const auto launch = launched(folder, "EEP_Backup.exe");
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->args, (std::vector<std::string>{"eep_backup.exe", "USB_DEVICE0"}));
  EXPECT_EQ(launch->show, "1");
  EXPECT_FALSE(window.Command7->isEnabled());
  EXPECT_FALSE(window.ended());
  EXPECT_TRUE(dialogs.messages.empty());
}

// Children of this process that have ended and were not reaped.
std::vector<int> zombie_children() {
  std::vector<int> zombies;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream children(task.path() / "children");
    for (int pid = 0; children >> pid;) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      const auto close = line.rfind(')');
      if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') zombies.push_back(pid);
    }
  }
  return zombies;
}

TEST_F(OutsidePrograms, AProgramThatEndedIsReapedWithoutAnotherLaunch) {
  frmMain& window = start_with_backup();
  place_stand_in(folder, "eep_backup.exe");
  window.Command7->click();
  ASSERT_TRUE(launched(folder, "eep_backup.exe"));
  // The stand-in ends right after writing its record; nothing else is started.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.startedPrograms.running() == 0; }, 10000));
  EXPECT_EQ(zombie_children(), std::vector<int>{});
}

TEST_F(OutsidePrograms, RestoreProgramTakesOverAndTheUtilityEndsAtOnce) {
  frmMain& window = start_with_backup();
  ASSERT_NE(GlobalFindAtomA(kInstanceName), 0);
  place_stand_in(folder, "eep_restore.exe");
  clear_frames();
  window.Command19->click();
  const auto launch = launched(folder, "eep_restore.exe");
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->args, (std::vector<std::string>{"eep_restore.exe", "USB_DEVICE0"}));
  EXPECT_EQ(launch->show, "4");  // normal, without the focus
  EXPECT_TRUE(window.ended());
  EXPECT_EQ(GlobalFindAtomA(kInstanceName), 0);
  EXPECT_TRUE(commands().empty());  // no exit sequence
}

using DrawDisplay = ReadbackTest;

TEST_F(DrawDisplay, TheArgumentIsTheDisplayNumberPlusOneWhileItFits) {
  frmMain& window = window_on_stand_in();
  place_stand_in(folder, "freedraw.exe");
  set("GetDisplayNumber", 1);
  window.Command1_Click();
  const auto launch = launched(folder, "freedraw.exe");
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->args.at(1), "-2");

  fs::remove(folder / "freedraw.exe.launch");
  set("GetDisplayNumber", 255);
  window.Command1_Click();
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"freedraw.exe cannot be given display number 256"});
  EXPECT_FALSE(launched(folder, "freedraw.exe", 300));

  set("GetDisplayNumber", 0);
  window.busy = 1;  // a controller operation runs: no display is asked, nothing starts
  window.Command1_Click();
  EXPECT_FALSE(launched(folder, "freedraw.exe", 300));
}

}  // namespace
}  // namespace panelora::test
