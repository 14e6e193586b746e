// A controller on a real serial line (the emulator program's pty), in real
// time: frames and touch reports cross the line, and the port can be given
// to another program and taken back.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "daemon_process.h"
#include "kelc/serial_port.h"
#include "manager_client.h"

namespace drivers_test {
namespace {

using kelapi::Request;
using namespace std::chrono_literals;

// Replies cross a 9600 baud line; waits are bounded so a lost reply fails
// the test instead of hanging it.
constexpr auto kLineTimeout = 5s;
constexpr auto kPollInterval = 10ms;

template <typename Done>
bool eventually(Done done) {
  const auto until = std::chrono::steady_clock::now() + kLineTimeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

std::string exchange_on_line(ManagerClient& client, std::string_view text, size_t reply_length) {
  client.call(Request::FlushRead, {0});
  if (!client.write(0, text).ok) return "<write failed>";
  eventually([&] { return client.read_length(0) >= reply_length; });
  return client.read(0, 255);
}

class SerialLine : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(program_path("fwemu"))) GTEST_SKIP() << "the fwemu program is not built";
  }
  nlohmann::json description_ =
      machine({{{"name", "RS232_DEVICE0"}, {"attach", "serial"}, {"com", 1}, {"model", "QXRB7210"}}});
};

TEST_F(SerialLine, ExchangesFramesAndGivesThePortAway) {
  TestRoot root(description_, Clock::Real);
  ReadyProcess emulator("fwemu", {"--controller", "RS232_DEVICE0", "--root", root.path().string()});
  DaemonProcess daemon(root, "rs232");
  ManagerClient client("\\\\.\\NvtRs232D");
  ASSERT_TRUE(client.is_open());

  EXPECT_EQ(exchange_on_line(client, frame("UT"), 10), "\x01QXRB7210\r");
  EXPECT_EQ(client.call(Request::GetComPort, {0}, 1).out, Bytes{1});

  // A touch report on the same line is told apart from replies.
  ASSERT_TRUE(control(root.path(), "RS232_DEVICE0", {{"cmd", "touch"}, {"x", 300}, {"y", 400}, {"down", true}})
                  .value("ok", false));
  EXPECT_TRUE(eventually([&] { return client.call(Request::IsPenUp, {0}, 1).out == Bytes{0}; }));
  EXPECT_EQ(client.read_length(0), 0u);

  ASSERT_TRUE(client.call(Request::ReleaseComPort, {0}).ok);
  const Reply refused = client.write(0, frame("UT"));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  {
    // The released line is free for another program.
    kelc::SerialPort line;
    ASSERT_TRUE(line.open_com(1, "9600,n,8,1")) << line.last_error_text();
    const std::string ut = frame("UT");
    ASSERT_TRUE(line.write(std::span(reinterpret_cast<const uint8_t*>(ut.data()), ut.size())));
    std::string reply;
    eventually([&] {
      const auto bytes = line.read_available();
      reply.append(bytes.begin(), bytes.end());
      return reply.size() >= 10;
    });
    EXPECT_EQ(reply, "\x01QXRB7210\r");
    EXPECT_EQ(client.call(Request::ReopenComPort, {0}, 1).out, Bytes{0}) << "held by the other program";
  }
  EXPECT_EQ(client.call(Request::ReopenComPort, {0}, 1).out, Bytes{1});
  EXPECT_EQ(exchange_on_line(client, frame("UT"), 10), "\x01QXRB7210\r");
  EXPECT_EQ(daemon.stop(), 0);
}

TEST_F(SerialLine, StuckLineDoesNotStallTheManager) {
  TestRoot root(description_, Clock::Real);
  ReadyProcess emulator("fwemu", {"--controller", "RS232_DEVICE0", "--root", root.path().string()});
  DaemonProcess daemon(root, "rs232");
  ManagerClient client("\\\\.\\NvtRs232D");

  // The controller stops taking bytes: writes pile up until the manager
  // refuses them, and it goes on answering meanwhile.
  ASSERT_EQ(::kill(emulator.pid(), SIGSTOP), 0);
  const std::string filler(250, 'A');
  Reply refused;
  refused.ok = true;
  for (int i = 0; i < 2000 && refused.ok; ++i) refused = client.write(0, filler);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, static_cast<DWORD>(ERROR_IO_DEVICE));
  EXPECT_EQ(client.call(Request::GetComPort, {0}, 1).out, Bytes{1});
  ASSERT_EQ(::kill(emulator.pid(), SIGCONT), 0);

  // Once the line drains, frames go through again.
  client.call(Request::FlushRead, {0});
  EXPECT_TRUE(eventually([&] { return client.write(0, frame("UT")).ok; }));
  EXPECT_TRUE(eventually([&] { return client.read_length(0) >= 10; }));
  EXPECT_EQ(client.read(0, 255), "\x01QXRB7210\r");
}

}  // namespace
}  // namespace drivers_test
