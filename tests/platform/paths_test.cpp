/*
 * Tests how Windows paths become host paths under the machine root. Drive C is the root's "c"
 * folder, and each component that exists is matched ignoring case and takes its on-disk spelling,
 * while missing components keep the spelling given. Relative names resolve against the working
 * directory in the same way. Other tests cover how find_in_folder picks between spellings, the
 * buffer-size convention of GetWindowsDirectoryA and GetSystemDirectoryA, and the folders and
 * KELC_ROOT value that the machine root provides. WorkingDirectory switches the process's current
 * folder for a scope and switches it back in its destructor.
 */
#include <gtest/gtest.h>
#include <kelc/host.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include <windows.h>

#include "fresh_root.h"

namespace kelc::test {
namespace {

namespace fs = std::filesystem;

class PathsTest : public PlatformTest {
 protected:
  // Creates the parent folders and writes one byte, so the file exists for later lookups.
  void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file).put('x');
  }
};

// Runs in another working directory and comes back.
class WorkingDirectory {
 public:
  // The previous folder is saved before the change, so the destructor can return there even when
  // an assertion ends the test early.
  explicit WorkingDirectory(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~WorkingDirectory() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

TEST_F(PathsTest, DriveCIsTheRootsFolderAndExistingNamesMatchAnyCase) {
  const fs::path c = root_.path() / "c";
  touch(c / "WINDOWS" / "inf" / "oem3.inf");
  touch(root_.path() / "app" / "Tarnix.ico");
  touch(root_.path() / "app" / "Cali_3p.exe");
  struct Case {
    const char* windows;
    fs::path expected;
  };
  // Both slash styles are accepted. A leading backslash with no drive means drive C, and ".." at
  // the drive's top stays there. "System32" resolves to the "system32" folder that the machine
  // root creates.
  const Case cases[] = {
      {"C:\\WINDOWS\\inf\\oem3.inf", c / "WINDOWS" / "inf" / "oem3.inf"},
      {"c:\\windows\\INF\\OEM3.INF", c / "WINDOWS" / "inf" / "oem3.inf"},
      {"C:/Windows/System32/drivers", c / "WINDOWS" / "system32" / "drivers"},
      // What does not exist keeps its spelling.
      {"C:\\WINDOWS\\inf\\OEM9.INF", c / "WINDOWS" / "inf" / "OEM9.INF"},
      {"C:\\New\\Sub\\File.txt", c / "New" / "Sub" / "File.txt"},
      {"\\WINDOWS\\INF", c / "WINDOWS" / "inf"},
      {"C:\\..\\..\\windows", c / "WINDOWS"},  // never above the drive
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.windows);
    EXPECT_EQ(host_path(test.windows), test.expected);
  }

  // Relative names are looked up in the working folder, also ignoring case. "errmsg.txt" does not
  // exist and keeps its spelling.
  WorkingDirectory in_app(root_.path() / "app");
  const fs::path app = fs::current_path();
  EXPECT_EQ(host_path("tarnix.ico"), app / "Tarnix.ico");
  EXPECT_EQ(host_path(".\\TARNIX.ICO"), app / "Tarnix.ico");
  EXPECT_EQ(host_path("cali_3p.exe"), app / "Cali_3p.exe");
  EXPECT_EQ(host_path("errmsg.txt"), app / "errmsg.txt");
}

TEST_F(PathsTest, AnExactMatchWinsOverOtherSpellings) {
  const fs::path folder = root_.path() / "icons";
  touch(folder / "a.ico");
  touch(folder / "A.ico");
  // Both "a.ico" and "A.ico" match ignoring case, but an exact spelling is preferred.
  EXPECT_EQ(find_in_folder(folder, "a.ico"), folder / "a.ico");
  EXPECT_EQ(find_in_folder(folder, "A.ico"), folder / "A.ico");
  // Neither exact: the answer does not depend on directory order.
  EXPECT_EQ(find_in_folder(folder, "a.ICO"), folder / "A.ico");
  EXPECT_EQ(find_in_folder(folder, "b.ico"), std::nullopt);
  // A missing name gives nullopt, as do a missing folder and a name that would leave the folder.
  EXPECT_EQ(find_in_folder(folder / "missing", "a.ico"), std::nullopt);
  EXPECT_EQ(find_in_folder(folder, "../icons"), std::nullopt);
}

TEST_F(PathsTest, WindowsDirectoriesUseTheWindowsSizeConvention) {
  struct Case {
    UINT (*function)(LPSTR, UINT);
    const char* text;
  };
  for (const Case& c : {Case{GetWindowsDirectoryA, "C:\\WINDOWS"},
                        Case{GetSystemDirectoryA, "C:\\WINDOWS\\system32"}}) {
    SCOPED_TRACE(c.text);
    const UINT length = static_cast<UINT>(std::strlen(c.text));
    char buffer[64];
    // Filling the buffer with '#' shows whether a call that is too small writes anything.
    std::memset(buffer, '#', sizeof buffer);
    // Worked example: "C:\WINDOWS" has 10 characters. Sizes 0 and 10 return 11, the size needed
    // including the terminator, and size 11 returns 10, the length copied.
    EXPECT_EQ(c.function(nullptr, 0), length + 1);
    EXPECT_EQ(c.function(buffer, length), length + 1);  // no room for the terminator
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(c.function(buffer, length + 1), length);
    EXPECT_STREQ(buffer, c.text);
  }
}

TEST_F(PathsTest, MachineRootIsPreparedAndPassedToStartedPrograms) {
  // The root that the fixture sets up already holds these folders before the test body runs.
  for (const char* folder : {"c/WINDOWS/system32/drivers", "c/WINDOWS/inf", "run/dev", "run/emu",
                             "run/pids", "emu"}) {
    EXPECT_TRUE(fs::is_directory(root_.path() / folder)) << folder;
  }
  EXPECT_EQ(machine_root(), root_.path());
  // Device sockets live in run/dev, emulator folders in emu, and the debug log at run/debug.log,
  // all under the root.
  EXPECT_EQ(device_socket("NvtRs232D"), root_.path() / "run" / "dev" / "NvtRs232D");
  EXPECT_EQ(emulator_dir("USB_DEVICE0"), root_.path() / "emu" / "USB_DEVICE0");
  EXPECT_EQ(debug_log_path(), root_.path() / "run" / "debug.log");

  // A relative root is made absolute, so a child in another folder agrees.
  WorkingDirectory in_root(root_.path());
  set_machine_root("relative");
  // The relative name is resolved against the working folder at the time of the call.
  EXPECT_EQ(fs::path(std::getenv("KELC_ROOT")), fs::current_path() / "relative");
}

}  // namespace
}  // namespace kelc::test
