// "attach": "tty": a controller on a real serial line, no emulator of the
// machine's own. The far end of the line is a separate fwemu process on a
// pty of another root, as a real controller on a cable would be.
#include <gtest/gtest.h>

#include <kelapi/kelapi.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "kelc/control_socket.h"
#include "kelc/host.h"
#include "kelc/serial_port.h"
#include "run_program.h"
#include "test_machine.h"

namespace desktop::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// A controller of its own on a pty, outside the machine under test.
class FarEndController {
 public:
  FarEndController() : root_(fs::temp_directory_path() / ("kelc-far-end-" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "run" / "emu");
    std::ofstream(root_ / "run" / "machine.json")
        << json{{"controllers", json::array({{{"name", "RS232_DEVICE0"}, {"attach", "serial"}}})}}.dump();
    program_ = std::make_unique<kelc::test::BackgroundProgram>(
        kelc::test::program_path("fwemu"),
        std::vector<std::string>{"--controller", "RS232_DEVICE0", "--root", root_.string()});
    if (!program_->wait_for_output(" (COM1)\n", 20s)) throw std::runtime_error("fwemu did not start: " + program_->output());
    std::smatch m;
    const std::string out = program_->output();
    if (!std::regex_search(out, m, std::regex("answers on (\\S+) \\(COM1\\)")))
      throw std::runtime_error("fwemu did not say its line: " + out);
    line_ = m[1];
  }
  ~FarEndController() {
    program_.reset();
    fs::remove_all(root_);
  }
  const std::string& line() const { return line_; }
  json control(const json& request) const {
    return json::parse(kelc::control_round_trip(root_ / "run" / "emu" / "RS232_DEVICE0.ctl", request.dump()));
  }
  std::string frames() const {
    std::ifstream in(root_ / "emu" / "RS232_DEVICE0" / "frames.log");
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  fs::path root_;
  std::unique_ptr<kelc::test::BackgroundProgram> program_;
  std::string line_;
};

TEST(TtyLine, TheRs232ManagerSpeaksToAControllerOnARealLine) {
  FarEndController far_end;
  const json description{
      {"virtual_clock", false},
      {"controllers", json::array({{{"name", "RS232_DEVICE0"}, {"attach", "tty"}, {"device", far_end.line()}}})}};
  kelc::test::TestMachine machine(description.dump());

  // The COM mapping points at the line.
  EXPECT_EQ(kelc::SerialPort::com_port_path(1), fs::path(far_end.line()));
  ASSERT_EQ(GetExistControllers(), 1);
  const int handle = OpenController("RS232_DEVICE0");
  ASSERT_EQ(handle, 100);
  // The mode's "MP" frame crosses the line to the far end.
  EXPECT_EQ(SetReportMode(handle, 3), 1);
  EXPECT_NE(far_end.frames().find("01 4D 50 0D"), std::string::npos) << far_end.frames();

  // A touch on the far end's panel reaches the manager's capture.
  ASSERT_EQ(SetCalPoint(handle, 0, 0, 3), 1);
  ASSERT_TRUE(far_end.control({{"cmd", "tap"}, {"x", 1234}, {"y", 2345}}).value("ok", false));
  int point[2] = {0, 0};
  for (int tries = 0; tries < 100 && CalCurrentPointReady(handle, point) != 1; ++tries) Sleep(20);
  EXPECT_EQ(point[0], 1234);
  EXPECT_EQ(point[1], 2345);
  CloseController(handle);
}

// The right-click hold time the manager answers with REQ_GET_RIGHT_CLICK
// (bytes 0-3), which it knows only from what was written to the controller.
uint32_t manager_hold_time(uint8_t dev) {
  const HANDLE manager = CreateFileA("\\\\.\\NvtRs232D", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (manager == INVALID_HANDLE_VALUE) return 0;
  uint8_t out[5] = {};
  DWORD returned = 0;
  DeviceIoControl(manager, 0x00220068, &dev, 1, out, sizeof out, &returned, nullptr);
  CloseHandle(manager);
  return returned == 5 ? static_cast<uint32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24) : 0;
}

TEST(TtyLine, ARestartedManagerRemembersWhatWasWrittenToTheController) {
  kelc::test::TestMachine machine(
      R"({"virtual_clock": false, "controllers": [{"name": "RS232_DEVICE0", "attach": "serial"}]})");
  ASSERT_EQ(GetExistControllers(), 1);
  const int handle = OpenController("RS232_DEVICE0");
  ASSERT_EQ(SetRightClickTime(handle, 1000), 1);
  CloseController(handle);
  EXPECT_EQ(manager_hold_time(0), 1000u);
  machine.stop_managers();
  machine.start_managers();
  EXPECT_EQ(manager_hold_time(0), 1000u);
}

}  // namespace
}  // namespace desktop::test
