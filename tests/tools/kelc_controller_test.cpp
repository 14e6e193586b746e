// kelc touch, fault, frames and dbgview against a linked machine that kelc
// brought up; the effects are checked through the managers, as the suite
// would see them.
#include "manager_requests.h"
#include "scratch_root.h"

#include "kelc/host.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace kelc::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Bytes = std::vector<uint8_t>;

// Unlike kLinkedKelcMachine, this gives no firmware, capability or companion; both controllers
// share one model.
const char* kLinked = R"({
  "virtual_clock": true,
  "controllers": [
    { "name": "USB_DEVICE0", "model": "QXRB7200" },
    { "name": "RS232_DEVICE0", "attach": "linked", "com": 1, "model": "QXRB7200" }
  ]
})";

// The whole reply expected to a UT frame: 0x01, the model given in kLinked, then 0x0D.
const Bytes kUtReply{0x01, 'Q', 'X', 'R', 'B', '7', '2', '0', '0', 0x0D};

class KelcOnLinkedMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto up = root.kelc({"machine", "up", root.write_file("linked.json", kLinked).string()});
    ASSERT_EQ(up.exit_code, 0) << up.out << up.err;
    // pen_up and exchange_frame run in this test process, so they need the root of the machine
    // that the kelc program started.
    kelc::set_machine_root(root.path());
    // machine up asked every controller for its model; start from clean logs.
    for (const char* controller : {"USB_DEVICE0", "RS232_DEVICE0"})
      ASSERT_EQ(root.kelc({"frames", controller, "--clear"}).exit_code, 0);
  }

  std::vector<std::string> frames(const std::string& controller) { return root.frames(controller); }

  ScratchRoot root;
};

TEST_F(KelcOnLinkedMachine, TouchesReachTheManagerAndTheWire) {
  // The pen starts up, goes down with a plain touch and comes up only with --up, checked through
  // the USB manager each time.
  ASSERT_EQ(pen_up(kUsbManager, 0), true);
  const auto down = root.kelc({"touch", "USB_DEVICE0", "100", "200"});
  ASSERT_EQ(down.exit_code, 0) << down.err;
  EXPECT_EQ(down.out, "USB_DEVICE0: touch down at 100,200\n");
  EXPECT_EQ(pen_up(kUsbManager, 0), false);
  ASSERT_EQ(root.kelc({"touch", "USB_DEVICE0", "100", "200", "--up"}).exit_code, 0);
  EXPECT_EQ(pen_up(kUsbManager, 0), true);

  // A tap on the RS232 controller: two 5-byte reports, x = 300 = 0x12C and
  // y = 5 split into 7-bit halves.
  ASSERT_EQ(root.kelc({"touch", "RS232_DEVICE0", "300", "5", "--tap"}).exit_code, 0);
  // Worked bytes: 300 = 2 × 128 + 44, so x goes out as 2C then 02; y = 5 goes out as 05 then 00.
  // The two reports differ only in the lead byte, 81 then 80, and the pen is up afterwards.
  EXPECT_THAT(frames("RS232_DEVICE0"),
              ElementsAre("RS232_DEVICE0 tx 81 2C 02 05 00", "RS232_DEVICE0 tx 80 2C 02 05 00"));
  EXPECT_EQ(pen_up(kRs232Manager, 0), true);

  // machine status, run as another process, also reports the pen up after the tap.
  const auto status = root.kelc({"machine", "status"});
  EXPECT_THAT(status.out, HasSubstr("\"pen_down\":false"));
}

// A fault mode and the reply that the first UT exchange must get under it; for silent that reply
// is no bytes at all.
struct FaultCase {
  const char* mode;
  Bytes first_reply;
};
// Names the case in test listings.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.mode; }


class KelcFault : public KelcOnLinkedMachine, public ::testing::WithParamInterface<FaultCase> {};

// With --count 1 only the first exchange is spoiled, and the second gets kUtReply again. The none
// case expects kUtReply both times, so it checks that asking for no fault changes nothing.
TEST_P(KelcFault, SpoilsTheNextReplyOnlyForItsCount) {
  const auto set = root.kelc({"fault", "USB_DEVICE0", GetParam().mode, "--count", "1"});
  ASSERT_EQ(set.exit_code, 0) << set.err;
  EXPECT_EQ(exchange_frame(kUsbManager, 0, "UT"), GetParam().first_reply);
  EXPECT_EQ(exchange_frame(kUsbManager, 0, "UT"), kUtReply);
  EXPECT_EQ(exchange_frame(kRs232Manager, 0, "UT"), kUtReply) << "the other controller is not touched";
}

// The mode string names each instance, e.g. Modes/KelcFault.SpoilsTheNextReplyOnlyForItsCount/nak.
INSTANTIATE_TEST_SUITE_P(Modes, KelcFault,
                         ::testing::Values(FaultCase{"nak", {0x01, '1', 0x0D}}, FaultCase{"silent", {}},
                                           FaultCase{"none", kUtReply}),
                         [](const auto& param_info) { return std::string(param_info.param.mode); });

TEST_F(KelcOnLinkedMachine, FaultUntilClearedAndBadFaultArguments) {
  // Without --count the fault lasts: both exchanges get the NAK reply until mode none lifts it.
  ASSERT_EQ(root.kelc({"fault", "USB_DEVICE0", "nak"}).exit_code, 0);
  EXPECT_EQ(exchange_frame(kUsbManager, 0, "UT"), (Bytes{0x01, '1', 0x0D}));
  EXPECT_EQ(exchange_frame(kUsbManager, 0, "UT"), (Bytes{0x01, '1', 0x0D}));
  ASSERT_EQ(root.kelc({"fault", "USB_DEVICE0", "none"}).exit_code, 0);
  EXPECT_EQ(exchange_frame(kUsbManager, 0, "UT"), kUtReply);

  // late needs --ms, so it fails as a usage error with exit 2. An unknown controller fails with
  // exit 1 and lists the controllers that exist.
  const auto late = root.kelc({"fault", "USB_DEVICE0", "late"});
  EXPECT_EQ(late.exit_code, 2);
  EXPECT_THAT(late.err, HasSubstr("--ms"));
  const auto unknown = root.kelc({"fault", "USB_DEVICE7", "nak"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_THAT(unknown.err, HasSubstr("no controller USB_DEVICE7"));
  EXPECT_THAT(unknown.err, HasSubstr("USB_DEVICE0, RS232_DEVICE0"));
}

TEST_F(KelcOnLinkedMachine, FramesShowsWhatTheControllerSawAndClears) {
  // rx lines are what the controller received (01, UT, 0D) and tx lines what it sent back, byte
  // for byte kUtReply.
  ASSERT_EQ(exchange_frame(kUsbManager, 0, "UT"), kUtReply);
  EXPECT_THAT(frames("USB_DEVICE0"), ElementsAre("USB_DEVICE0 rx 01 55 54 0D",
                                                 "USB_DEVICE0 tx 01 51 58 52 42 37 32 30 30 0D"));
  ASSERT_EQ(root.kelc({"frames", "USB_DEVICE0", "--clear"}).exit_code, 0);
  EXPECT_TRUE(frames("USB_DEVICE0").empty());
  ASSERT_EQ(exchange_frame(kUsbManager, 0, "UT"), kUtReply);
  EXPECT_THAT(frames("USB_DEVICE0"), Contains("USB_DEVICE0 rx 01 55 54 0D")) << "logging goes on after a clear";
}

TEST_F(KelcOnLinkedMachine, DbgviewFollowsTheDebugLogThroughAClear) {
  // This line is written before the follower starts, so seeing it shows that dbgview --follow
  // prints the log from its start and not only new lines.
  OutputDebugStringA("before the follower\n");
  BackgroundProgram follower(program_path("kelc"), {"dbgview", "--follow", "--root", root.path().string()});
  ASSERT_TRUE(follower.wait_for_output("before the follower\n", std::chrono::seconds(20))) << follower.output();
  OutputDebugStringA("while following\n");
  ASSERT_TRUE(follower.wait_for_output("while following\n", std::chrono::seconds(20))) << follower.output();
  // The debug log is cut to zero bytes while the follower runs, and the follower must still pick
  // up the next line.
  fs::resize_file(kelc::debug_log_path(), 0);
  OutputDebugStringA("after a clear\n");
  EXPECT_TRUE(follower.wait_for_output("after a clear\n", std::chrono::seconds(20))) << follower.output();

  // A one-shot dbgview after the clear prints only what came since, because the earlier lines went
  // with the truncation.
  const auto once = root.kelc({"dbgview"});
  EXPECT_EQ(once.out, "after a clear\n");
}

}  // namespace
}  // namespace kelc::test
