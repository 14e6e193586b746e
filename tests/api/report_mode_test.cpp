// The report mode: "MP" or "MS" to the controller, the number to the manager.
#include <kelc/host.h>

#include <string>

#include "api_test_support.h"

namespace kelapi::test {
namespace {

using ReportMode = LinkedMachineTest;

// Each case pairs a mode with the one frame the controller must get; modes 1 and 2 send the same
// frame, so only the manager's stored number, read back through GetReportMode and the debug log,
// tells them apart.
TEST_F(ReportMode, ModesReachControllerAndManager) {
  const std::vector<std::pair<BYTE, const char*>> cases = {
      {3, "01 4D 50 0D"}, {1, "01 4D 53 0D"}, {2, "01 4D 53 0D"}};
  for (const auto& [mode, frame] : cases) {
    // Frames and the debug log are cleared on every pass, so each case sees only its own single
    // frame and single log line.
    machine.clear_frames("USB_DEVICE0");
    machine.clear_debug_log();
    const uint64_t start = kelc::now_ms();
    EXPECT_EQ(SetReportMode(usb, mode), 1) << int{mode};
    EXPECT_EQ(kelc::now_ms() - start, 150u);  // one exchange, then 100 ms
    EXPECT_EQ(received(machine, "USB_DEVICE0"), std::vector<std::string>{frame});
    EXPECT_EQ(GetReportMode(usb), mode);
    EXPECT_EQ(machine.debug_log(), "kelcapi.dll->mode =" + std::to_string(mode));
  }
}

// Setting mode 2 first gives a known mode; the refused values 0 and 4 must return 0, send no frame
// and leave that 2 in place.
TEST_F(ReportMode, ModesOutsideOneToThreeSendNothing) {
  ASSERT_EQ(SetReportMode(usb, 2), 1);
  machine.clear_frames("USB_DEVICE0");
  EXPECT_EQ(SetReportMode(usb, 0), 0);
  EXPECT_EQ(SetReportMode(usb, 4), 0);
  EXPECT_TRUE(received(machine, "USB_DEVICE0").empty());
  EXPECT_EQ(GetReportMode(usb), 2);
}

// fault is the controller's fault mode and frames the number of frames it applies to; attempts is
// how many identical frames the library is expected to send.
struct ModeFrameCase {
  const char* what;
  const char* fault;
  int frames;
  int attempts;
};

void PrintTo(const ModeFrameCase& c, std::ostream* out) { *out << c.what; }

class ReportModeRetries : public LinkedMachineTest, public ::testing::WithParamInterface<ModeFrameCase> {};

// Even when every attempt goes unanswered or refused, the call returns 1 and the manager holds
// mode 1, so the retries never decide the result.
TEST_P(ReportModeRetries, RetriesTheFrameButTheManagerDecides) {
  const ModeFrameCase& c = GetParam();
  machine.control("RS232_DEVICE0", {{"cmd", "fault"}, {"mode", c.fault}, {"count", c.frames}});
  const uint64_t start = kelc::now_ms();
  EXPECT_EQ(SetReportMode(rs232, 1), 1);
  // For silent_twice, three attempts give 3 × 50 + 100 ms plus the wait for the unanswered frames.
  EXPECT_EQ(kelc::now_ms() - start, 50u * static_cast<unsigned>(c.attempts) + 100u + unanswered_wait_ms(c.fault));
  EXPECT_EQ(received(machine, "RS232_DEVICE0"), std::vector<std::string>(c.attempts, "01 4D 53 0D"));
  EXPECT_EQ(GetReportMode(rs232), 1);
}

INSTANTIATE_TEST_SUITE_P(
    ReportMode, ReportModeRetries,
    ::testing::Values(ModeFrameCase{"silent_twice", "silent", 2, 3},
                      ModeFrameCase{"never_answered", "silent", 4, 4},
                      ModeFrameCase{"refused_throughout", "nak", 4, 4},
                      // 2A 3F 01 '0' 0D: "0" before the last byte is an acknowledge.
                      ModeFrameCase{"leading_noise", "leading", 1, 1}),
    [](const auto& test) { return std::string(test.param.what); });

}  // namespace
}  // namespace kelapi::test
