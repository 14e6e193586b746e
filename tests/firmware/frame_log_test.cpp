// The frame log: the tests' witness of what a controller heard and said.
#include "controller_fixture.h"

#include "fwemu/frame_log.h"

#include <sys/wait.h>
#include <unistd.h>


namespace fwemu::test {
namespace {

// Log lines are written in the order bytes are heard and taken. The junk before 0x01 does not
// appear in the rx line, and the unanswered Z is still logged. The touch report, queued before
// GP9C, is logged after GP9C's rx line because it is only taken during that exchange. The silenced
// GP9C has no tx line of its own.
TEST_F(ControllerTest, LogsFramesHeardAndBytesSent) {
  controller().receive(bytes_of("junk\x01UT\r"), now_);
  controller().receive(frame("Z"), now_);
  // Taking the due bytes is what writes UT's tx line.
  controller().take_due(now_ + kPromptMs);
  controller().touch(300, 5000, true, now_);
  controller().set_fault({FaultMode::Silent, 1, 0});
  exchange("GP9C");
  controller().set_fault({FaultMode::Late, 1, 50});
  controller().receive(frame("MI"), now_);
  // 60 ms is past the 50 ms delay plus the answer time, so MI's acknowledgement is taken and
  // logged.
  controller().take_due(now_ + 60);

  EXPECT_EQ(read_lines(state_dir() / "frames.log"), (std::vector<std::string>{
                                                         "USB_DEVICE0 rx 01 55 54 0D",
                                                         "USB_DEVICE0 rx 01 5A 0D",
                                                         "USB_DEVICE0 tx 01 51 58 52 42 37 32 30 30 0D",
                                                         "USB_DEVICE0 rx 01 47 50 39 43 0D",
                                                         "USB_DEVICE0 tx 81 2C 02 08 27",
                                                         "USB_DEVICE0 rx 01 4D 49 0D",
                                                         "USB_DEVICE0 tx 01 30 0D",
                                                     }));
}

// Each exchange adds one rx and one tx line, and the restarted controller appends to the same
// file, making 4 lines.
TEST_F(ControllerTest, LogSurvivesRestartAndGrows) {
  exchange("UT");
  restart();
  exchange("MI");
  EXPECT_EQ(read_lines(state_dir() / "frames.log").size(), 4u);
}

// Four forked processes append 200 lines each to one file. Every line read back must equal what
// frame_log_line builds, so no write may split or mix within a line.
TEST(FrameLogFile, ProcessesAppendingTogetherKeepWholeLines) {
  TempDir dir;
  const auto path = dir.path() / "frames.log";
  constexpr int kWriters = 4, kLines = 200;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      FrameLog log(path, "RS232_DEVICE" + std::to_string(w));
      // 258 bytes make a line of nearly 800 characters.
      const Bytes gc(258, static_cast<uint8_t>(0x30 + w));  // long lines split easily
      for (int i = 0; i < kLines; ++i) log.sent(gc);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto lines = read_lines(path);
  ASSERT_EQ(lines.size(), size_t{kWriters * kLines});
  for (const auto& line : lines) {
    // Index 12 is the first character after the 12-letter prefix RS232_DEVICE, which is the
    // writer's digit.
    const int w = line.at(12) - '0';
    ASSERT_TRUE(w >= 0 && w < kWriters) << line;
    EXPECT_EQ(line + "\n", frame_log_line("RS232_DEVICE" + std::to_string(w), "tx",
                                          Bytes(258, static_cast<uint8_t>(0x30 + w))));
  }
}

}  // namespace
}  // namespace fwemu::test
