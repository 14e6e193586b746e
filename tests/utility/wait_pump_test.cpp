// The window program's waits: events are handled while a wait runs, and an
// ended program stops the operation that was waiting.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <kelc/host.h>
#include <protocol/wait.h>

#include <stdlib.h>

#include <filesystem>

#include <qtkit/qt_wait_pump.h>

#include "panelora_fixture.h"

namespace panelora::test {
namespace {

namespace fs = std::filesystem;

// A root without a virtual clock: these waits take real time.
class RealClockWait : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "panelora-real-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    kelc::set_machine_root(root_);
    ASSERT_FALSE(kelc::virtual_clock_enabled());
    qtkit::reset_waits();
  }
  void TearDown() override {
    qtkit::reset_waits();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path root_;
};

TEST_F(RealClockWait, EventsAreHandledWhileTheWaitRuns) {
  bool handled = false;
  QTimer::singleShot(10, [&] { handled = true; });
  const uint64_t start = kelc::now_ms();
  kelc::protocol::waitms(60);
  EXPECT_TRUE(handled);
  EXPECT_GE(kelc::now_ms() - start, 60u);
}

TEST_F(RealClockWait, AnEndedProgramLeavesTheWaitAtOnce) {
  QTimer::singleShot(10, [] { qtkit::end_waits(); });
  const uint64_t start = kelc::now_ms();
  EXPECT_THROW(kelc::protocol::waitms(10000), qtkit::ProgramEnded);
  EXPECT_LT(kelc::now_ms() - start, 10000u);
  EXPECT_THROW(kelc::protocol::waitms(1), qtkit::ProgramEnded);  // and every later wait
}

using EndDuringLoad = PaneloraTest;

TEST_F(EndDuringLoad, ClosingTheWindowDuringIdentificationStopsTheLoadStepThere) {
  up();
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    const std::vector<std::string> seen = commands();
    if (window_ && std::find(seen.begin(), seen.end(), "MI") != seen.end()) {
      closer.stop();
      window_->close();
    }
  });
  closer.start(0);
  frmMain& window = start();
  EXPECT_TRUE(window.ended());
  EXPECT_EQ(GlobalFindAtomA(kInstanceName), 0);
  // The exit sequence ran inside the identification's wait; nothing of the
  // load step followed it.
  const std::vector<std::string> sent = commands();
  const auto exit = std::find(sent.begin(), sent.end(), "PL");
  ASSERT_NE(exit, sent.end());
  EXPECT_EQ(std::vector<std::string>(exit, sent.end()), (std::vector<std::string>{"PL", "PL", "MS"}));
}

}  // namespace
}  // namespace panelora::test
