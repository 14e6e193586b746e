// The older build against the earlier managers: their request numbering,
// the double-click requests that exist only there, the report mode without
// its range check and with a shorter settle, the manual right click as a
// broadcast, and the commit of the report mode in the third build.
#include <kelc/host.h>

#include <array>
#include <string>
#include <vector>

#include "older_machine.h"
#include "scripted_manager.h"

namespace kelapi::test {
namespace {

using OlderBehaviour = OlderMachineTest;

TEST_F(OlderBehaviour, RenumberedRequestsReachTheirOlderCounterparts) {
  // Each setting is read back through the library: on a current number it
  // would land on another request of these managers.
  EXPECT_EQ(api.SetReportMode(usb, 3), 1);
  EXPECT_EQ(api.GetReportMode(usb), 3);
  EXPECT_EQ(api.EnableDownSound(usb, 1), 1);
  EXPECT_EQ(api.GetDownSoundStatus(usb), 1);
  EXPECT_EQ(api.EnableRightClick(rs232, 1), 1);
  EXPECT_EQ(api.GetRightClickEnabled(rs232), 1);
  EXPECT_EQ(api.CurrentCOMPort(rs232), 1);
  EXPECT_EQ(api.SetExpandValue(usb, 2, 1234), 1);
  EXPECT_EQ(api.GetExpandValue(usb, 2), 1234);
  EXPECT_EQ(api.AskToSetMMFlag(), 1);
  EXPECT_EQ(api.QueryMultiMonitorSetOK(), 1);  // the RS232 manager answers first
}

TEST_F(OlderBehaviour, GetReportModeIsAnsweredOnFunction0x19) {
  ASSERT_EQ(api.SetReportMode(rs232, 2), 1);
  HANDLE manager = CreateFileA("\\\\.\\NvtRs232D", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(manager, INVALID_HANDLE_VALUE);
  uint8_t dev = 0;
  std::array<uint8_t, 4> answer{};
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(manager, control_code(0x19), &dev, 1, answer.data(), 4, &returned, nullptr));
  EXPECT_EQ(returned, 1u);
  EXPECT_EQ(answer[0], 2);
  // 0x17 is the sound status here: two flags.
  ASSERT_TRUE(DeviceIoControl(manager, control_code(0x17), &dev, 1, answer.data(), 4, &returned, nullptr));
  EXPECT_EQ(returned, 2u);
  CloseHandle(manager);
}

TEST_F(OlderBehaviour, DoubleClickIsSwitchedInTheManagerPerController) {
  const int windows_speed = api.GetDoubleClickSpeed(usb);
  EXPECT_EQ(api.GetDoubleClickEnabled(usb), 0);
  EXPECT_EQ(api.EnableDoubleClick(usb, 1), 1);
  EXPECT_EQ(api.GetDoubleClickEnabled(usb), 1);
  EXPECT_EQ(api.GetDoubleClickEnabled(rs232), 0);
  EXPECT_EQ(api.EnableDoubleClick(usb, 2), 1);  // only 1 means on
  EXPECT_EQ(api.GetDoubleClickEnabled(usb), 0);
  EXPECT_EQ(api.EnableDoubleClick(150, 1), 0);
  EXPECT_EQ(api.GetDoubleClickEnabled(150), 0);
  EXPECT_EQ(api.GetDoubleClickSpeed(usb), windows_speed);  // Windows' own setting is left alone
}

TEST_F(OlderBehaviour, ReportModeHasNoRangeCheckAndSettlesFor50Ms) {
  ASSERT_EQ(api.SetReportMode(usb, 2), 1);
  const std::vector<std::pair<BYTE, int>> cases = {{3, 1}, {1, 1}, {0, 0}, {4, 0}};
  for (const auto& [mode, result] : cases) {
    machine.clear_frames("USB_DEVICE0");
    const uint64_t start = kelc::now_ms();
    // The managers refuse 0 and 4; the library sends them all the same.
    EXPECT_EQ(api.SetReportMode(usb, mode), result) << int{mode};
    EXPECT_EQ(kelc::now_ms() - start, 100u) << "one exchange, then 50 ms";
    EXPECT_EQ(received(machine, "USB_DEVICE0"), std::vector<std::string>{mode == 3 ? "01 4D 50 0D" : "01 4D 53 0D"});
  }
  EXPECT_EQ(api.GetReportMode(usb), 1);
}

TEST_F(OlderBehaviour, ManualRightClickGoesToTheListedManagersWithoutNewDiscovery) {
  // RS232_DEVICE0 leaves the driver's list after discovery: the list the
  // library holds still names it.
  delete_registry_value("System\\CurrentControlSet\\Control\\Nvt", "RS232_DEVICE0");
  machine.clear_debug_log();
  EXPECT_EQ(api.SetManualRightClick(1), 1);
  for (const char* key : {"SYSTEM\\CurrentControlSet\\Services\\NvtUsb\\Parameters",
                          "SYSTEM\\CurrentControlSet\\Services\\NvtRs232\\Parameters"})
    EXPECT_EQ(registry_dword(key, "ManualRightClick"), 1u) << key;
  EXPECT_EQ(api.SetManualRightClick(0), 1);
  EXPECT_EQ(registry_dword("SYSTEM\\CurrentControlSet\\Services\\NvtUsb\\Parameters", "ManualRightClick"), 0u);
  EXPECT_EQ(machine.debug_log(), "");
}

class OlderWire : public ::testing::Test {
 protected:
  // Only the USB controller is real; the RS232 manager is played by the test.
  OlderWire()
      : machine(R"({"numbering":"older","virtual_clock":true,"controllers":[{"name":"USB_DEVICE0"}]})"),
        build(kLegacyBuild),
        api(build) {
    set_registry_dword("System\\CurrentControlSet\\Control\\Nvt", "RS232_DEVICE0", 0);
  }

  kelc::test::TestMachine machine;
  LoadedBuild build;
  LegacyExports api;
};

TEST_F(OlderWire, RequestsCarryTheOlderCodesAndLayouts) {
  ScriptedManager rs232(
      "NvtRs232D",
      [](const ScriptedRequest& r) -> std::optional<std::vector<uint8_t>> {
        if (r.request == Request::ReadLength) return std::vector<uint8_t>{3, 0, 0, 0};
        if (r.request == Request::Read) return std::vector<uint8_t>{0x01, '0', 0x0D};
        if (r.request == Request::GetReportMode) return std::vector<uint8_t>{2};
        if (r.request == Request::SetReportMode || r.request == Request::EnableDoubleClick ||
            r.request == Request::GetDoubleClick)
          return std::vector<uint8_t>{1};
        return std::vector<uint8_t>{};
      },
      Numbering::Older);
  ASSERT_EQ(api.GetExistControllers(), 2);
  const int handle = api.OpenController("RS232_DEVICE0");
  ASSERT_EQ(handle, 100);
  EXPECT_EQ(api.GetReportMode(handle), 2);
  EXPECT_EQ(api.SetReportMode(handle, 0), 1);
  EXPECT_EQ(api.EnableDoubleClick(handle, 1), 1);
  EXPECT_EQ(api.GetDoubleClickEnabled(handle), 1);
  EXPECT_EQ(api.SetManualRightEvent(0x01020304), 1);
  api.CloseController(handle);

  std::vector<ScriptedRequest> sent;
  for (const ScriptedRequest& r : rs232.requests())
    if (r.request != Request::FlushRead && r.request != Request::Write && r.request != Request::ReadLength &&
        r.request != Request::Read)
      sent.push_back(r);
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0].request, Request::GetReportMode);  // decoded in the older numbering: 0x19
  EXPECT_EQ(sent[1].request, Request::SetReportMode);
  EXPECT_EQ(sent[1].input, (std::vector<uint8_t>{0, 0}));  // mode 0, unchecked
  EXPECT_EQ(sent[2].request, Request::EnableDoubleClick);
  EXPECT_EQ(sent[2].input, (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(sent[3].request, Request::GetDoubleClick);
  EXPECT_EQ(sent[3].input, (std::vector<uint8_t>{0}));
  EXPECT_EQ(sent[4].request, Request::SetManualRightEvent);
  EXPECT_EQ(sent[4].input, (std::vector<uint8_t>{4, 3, 2, 1}));  // the value alone
}

TEST_F(OlderWire, ManualRightClickWithoutAListedControllerReachesNoManager) {
  EXPECT_EQ(api.SetManualRightClick(1), 0);
  EXPECT_EQ(api.SetManualRightEvent(7), 0);
}

struct CommitCase {
  const char* what;
  std::string_view build;
  int silent_frames;
  std::vector<std::string> frames;
  uint64_t elapsed_ms;
};

void PrintTo(const CommitCase& c, std::ostream* out) { *out << c.what; }

class ReportModeCommit : public ::testing::WithParamInterface<CommitCase>, public OlderMachineTest {
 protected:
  ReportModeCommit() : OlderMachineTest(older_description(), GetParam().build) {}
};

TEST_P(ReportModeCommit, CommitBuildStoresTheModeWithPL) {
  const CommitCase& c = GetParam();
  if (c.silent_frames > 0)
    machine.control("USB_DEVICE0", {{"cmd", "fault"}, {"mode", "silent"}, {"count", c.silent_frames}});
  machine.clear_frames("USB_DEVICE0");
  const uint64_t start = kelc::now_ms();
  EXPECT_EQ(api.SetReportMode(usb, 3), 1);
  EXPECT_EQ(kelc::now_ms() - start, c.elapsed_ms);
  EXPECT_EQ(received(machine, "USB_DEVICE0"), c.frames);
  EXPECT_EQ(api.GetReportMode(usb), 3);
}

const std::string kMP = "01 4D 50 0D";
const std::string kPL = "01 50 4C 0D";

INSTANTIATE_TEST_SUITE_P(
    OlderBuilds, ReportModeCommit,
    ::testing::Values(CommitCase{"legacy", kLegacyBuild, 0, {kMP}, 100},
                      CommitCase{"legacy_commit", kLegacyCommitBuild, 0, {kMP, kPL}, 150},
                      // "MP" unanswered four times, "PL" once: each has its own four tries.
                      // The first "MP" is waited for through its reply's lifetime, and
                      // so are the replies still owed to "MP" before "PL" goes out.
                      CommitCase{"legacy_commit_retries", kLegacyCommitBuild, 5, {kMP, kMP, kMP, kMP, kPL, kPL},
                                 350 + 2 * unanswered_wait_ms("silent")}),
    [](const auto& test) { return std::string(test.param.what); });

}  // namespace
}  // namespace kelapi::test
