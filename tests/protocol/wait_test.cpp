#include <gtest/gtest.h>

#include <kelc/host.h>
#include <protocol/wait.h>

#include <stdlib.h>

#include <filesystem>
#include <vector>

namespace kelc::protocol {
namespace {

namespace fs = std::filesystem;

// A bare root of its own with the virtual clock on (no managers needed).
class VirtualClock : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kelc-wait-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    kelc::prepare_machine_root(root_);
    kelc::enable_virtual_clock(root_);
    kelc::set_machine_root(root_);
    ASSERT_TRUE(kelc::virtual_clock_enabled());
  }
  void TearDown() override {
    install_wait_pump({});
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path root_;
};

TEST_F(VirtualClock, WithoutAPumpTheWaitSleepsOnTheHostClock) {
  const uint64_t start = kelc::now_ms();
  waitms(300);
  EXPECT_EQ(kelc::now_ms() - start, 300u);
  waitms(0);
  EXPECT_EQ(kelc::now_ms() - start, 300u);
}

TEST_F(VirtualClock, ThePumpRunsUntilTheDeadlineEvenWhenItReturnsEarly) {
  std::vector<uint64_t> deadlines;
  // A pump whose event loop is woken early: it gives back control after a
  // little time each round.
  install_wait_pump([&](uint64_t deadline) {
    deadlines.push_back(deadline);
    kelc::advance_ms(40);
  });
  const uint64_t start = kelc::now_ms();
  waitms(100);
  EXPECT_EQ(deadlines, (std::vector<uint64_t>{start + 100, start + 100, start + 100}));
  EXPECT_GE(kelc::now_ms() - start, 100u);
}

TEST_F(VirtualClock, AWaitStartedInsideAnotherWaitEndsOnItsOwnDeadline) {
  // A click handled during a wait runs its own exchange with its own waits.
  bool nested = false;
  install_wait_pump([&](uint64_t deadline) {
    if (!nested) {
      nested = true;
      const uint64_t inner_start = kelc::now_ms();
      waitms(500);
      EXPECT_GE(kelc::now_ms() - inner_start, 500u);
    }
    const uint64_t now = kelc::now_ms();
    if (now < deadline) kelc::advance_ms(deadline - now);
  });
  const uint64_t start = kelc::now_ms();
  waitms(200);
  EXPECT_GE(kelc::now_ms() - start, 500u);  // the outer wait lasted at least its time
}

TEST(RealClock, WaitLastsAtLeastTheAskedTime) {
  const fs::path empty_root = fs::temp_directory_path() / "kelc-wait-real-no-clock";
  kelc::set_machine_root(empty_root);  // no run/vclock: real time
  ASSERT_FALSE(kelc::virtual_clock_enabled());
  const uint64_t start = kelc::now_ms();
  waitms(30);
  EXPECT_GE(kelc::now_ms() - start, 30u);
}

}  // namespace
}  // namespace kelc::protocol
