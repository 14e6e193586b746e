// The program itself without a display: it loads, saves a picture of each
// tab, runs its exit sequence and ends.
#include <gtest/gtest.h>

#include <QImage>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <thread>

#include <run_program.h>
#include <test_machine.h>

#include "panelora_fixture.h"
#include "running_copy.h"

namespace panelora::test {
namespace {

namespace fs = std::filesystem;

class HeadlessProgram : public PaneloraTest {
 protected:
  // The program runs in the test's folder, which holds a backup, so it
  // writes none beside itself in the build.
  void SetUp() override {
    ::setenv("PANELORA_SNAPSHOT_DIR", (folder / "pictures").c_str(), 1);
    previous_folder_ = fs::current_path();
    write_valid_backup();
    fs::current_path(folder);
  }
  void TearDown() override {
    fs::current_path(previous_folder_);
    ::unsetenv("PANELORA_SNAPSHOT_DIR");
  }
  kelc::test::ProgramResult run() {
    return kelc::test::run_program(kelc::test::program_path("Panelora"), {}, std::chrono::seconds(120));
  }

 private:
  fs::path previous_folder_;
};

TEST_F(HeadlessProgram, SavesAPictureOfEachTabAndEnds) {
  up();
  const kelc::test::ProgramResult result = run();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("saved 6 tab pictures in " + (folder / "pictures").string()), std::string::npos)
      << result.out;
  for (const char* tab : {"0-General", "1-Settings", "2-Parameter", "3-Tools", "4-Device", "5-Advance"}) {
    const QImage picture(QString::fromStdString((folder / "pictures" / ("panelora-" + std::string(tab) + ".png")).string()));
    EXPECT_FALSE(picture.isNull()) << tab;
  }
  // It ran its exit sequence: the closing frames went out and the guard is gone.
  const std::vector<std::string> sent = commands();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(sent.end() - 3, sent.end()), (std::vector<std::string>{"PL", "PL", "MS"}));
  EXPECT_EQ(GlobalFindAtomA(kInstanceName), 0);
}

TEST_F(HeadlessProgram, WithoutAControllerItSaysSoAndEnds) {
  up(R"({"virtual_clock": true, "controllers": []})");
  const kelc::test::ProgramResult result = run();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("No device was found"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(folder / "pictures"));
  EXPECT_EQ(GlobalFindAtomA(kInstanceName), 0);
}

TEST_F(HeadlessProgram, AKilledCopyDoesNotKeepTheNextOneOut) {
  up();
  // A copy that stays up: a window-system platform without a display.
  ::setenv("QT_QPA_PLATFORM", "minimal", 1);
  ::unsetenv("PANELORA_SNAPSHOT_DIR");
  auto first = std::make_unique<kelc::test::BackgroundProgram>(kelc::test::program_path("Panelora"),
                                                               std::vector<std::string>{});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((GlobalFindAtomA(kInstanceName) == 0 || FindWindowA(kWindowClassName, nullptr) == nullptr) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(FindWindowA(kWindowClassName, nullptr), nullptr);
  // Its load step is over once its frames have stopped coming.
  for (std::size_t seen = 0; std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::size_t now = commands().size();
    if (now == seen && now != 0) break;
    seen = now;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("PANELORA_SNAPSHOT_DIR", (folder / "pictures").c_str(), 1);

  // Beside the live copy a second one ends silently and sends nothing.
  const ATOM guard = GlobalFindAtomA(kInstanceName);
  clear_frames();
  const kelc::test::ProgramResult beside = run();
  EXPECT_EQ(beside.exit_code, 0) << beside.err;
  EXPECT_TRUE(commands().empty());
  EXPECT_FALSE(fs::exists(folder / "pictures"));
  EXPECT_EQ(GlobalFindAtomA(kInstanceName), guard);

  first->end_with(SIGKILL);  // no exit sequence: the atom stays behind
  first.reset();
  ASSERT_EQ(GlobalFindAtomA(kInstanceName), guard);

  const kelc::test::ProgramResult next = run();
  EXPECT_EQ(next.exit_code, 0) << next.err;
  EXPECT_NE(next.out.find("saved 6 tab pictures"), std::string::npos) << next.out;
  EXPECT_EQ(GlobalFindAtomA(kInstanceName), 0);
}

}  // namespace
}  // namespace panelora::test
