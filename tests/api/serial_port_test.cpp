// Real time on a serial line: the RS232 controller sits behind a pty, the
// manager holds its port, and another program gets the port only while the
// library has released it.
#include <string>

#include "api_test_support.h"
#include "run_program.h"

namespace kelapi::test {
namespace {

kelc::test::ProgramResult run_peer() {
  return kelc::test::run_program(kelc::test::program_path("serial_peer"), {"1"}, std::chrono::seconds(20));
}

TEST(SerialPort, AReleasedPortServesAnotherProgramUntilReopened) {
  kelc::test::TestMachine machine(
      R"({"virtual_clock":false,"controllers":[
          {"name":"RS232_DEVICE0","interface":"rs232","attach":"serial","com":1}]})");
  close_all_connections();
  ASSERT_EQ(GetExistControllers(), 1);
  ASSERT_EQ(OpenController("RS232_DEVICE0"), 100);
  ASSERT_EQ(SetReportMode(100, 1), 1);

  EXPECT_EQ(run_peer().exit_code, 2);  // the manager holds the port

  ASSERT_EQ(CloseCOMPort(100), 1);
  const auto peer = run_peer();
  EXPECT_EQ(peer.exit_code, 0) << peer.out << peer.err;
  EXPECT_EQ(peer.out, "01 51 58 52 42 37 32 30 30 0D\n");

  machine.clear_frames("RS232_DEVICE0");
  EXPECT_EQ(ReopenCOMPort(100), 1);
  // Stream mode went out on the port taken back (more than once if a reply
  // came later than the 50 ms an exchange waits).
  const auto frames = received(machine, "RS232_DEVICE0");
  EXPECT_FALSE(frames.empty());
  for (const std::string& frame : frames) EXPECT_EQ(frame, "01 4D 53 0D");
  EXPECT_EQ(run_peer().exit_code, 2);
  EXPECT_EQ(WriteBuffer(100, "\x01UT\r", 4), 1);
  EXPECT_EQ(CloseController(100), 1);
}

}  // namespace
}  // namespace kelapi::test
