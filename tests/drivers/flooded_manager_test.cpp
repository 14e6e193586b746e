// A manager out of descriptors keeps serving the clients it has without
// spinning and takes new ones again once room frees; a manager that does not
// answer fails its callers after a bounded time.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "daemon_process.h"
#include "kelc/host.h"
#include "kelc/unique_fd.h"
#include "manager_client.h"

namespace drivers_test {
namespace {

using kelapi::Request;

// Processor time (user + system) a process has used, in clock ticks.
long cpu_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

kelc::UniqueFd connect_nonblocking(const std::filesystem::path& path) {
  kelc::UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.string().copy(address.sun_path, sizeof address.sun_path - 1);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
  return fd;
}

class FloodedManager : public testing::Test {
 protected:
  TestRoot root_{machine({{{"name", "USB_DEVICE0"}}})};
  DaemonProcess daemon_{root_, "usb"};
  std::filesystem::path socket_ = kelc::device_socket("NvtUsbMgr");
};

TEST_F(FloodedManager, AtTheDescriptorLimitServesItsClientsWithoutSpinningAndRecovers) {
  RawConnection steady(socket_);
  const rlimit low{48, 48};
  ASSERT_EQ(::prlimit(daemon_.pid(), RLIMIT_NOFILE, &low, nullptr), 0);

  // Far more idle callers than the manager has descriptors for.
  std::vector<kelc::UniqueFd> flood;
  for (int i = 0; i < 200; ++i)
    if (auto fd = connect_nonblocking(socket_)) flood.push_back(std::move(fd));
  ASSERT_GT(flood.size(), 48u);

  const long before = cpu_ticks(daemon_.pid());
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(report_mode_on(steady), Bytes{1});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const double elapsed_ticks =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() *
      static_cast<double>(::sysconf(_SC_CLK_TCK));
  EXPECT_LT(static_cast<double>(cpu_ticks(daemon_.pid()) - before), elapsed_ticks / 4)
      << "the manager kept the processor busy while idle at its descriptor limit";

  // A new caller is told at once that there is no room, not left waiting.
  ::setenv("KELC_DEVICE_TIMEOUT_MS", "5000", 1);
  {
    ManagerClient turned_away;
    if (turned_away.is_open()) {
      const auto t0 = std::chrono::steady_clock::now();
      const Reply reply = turned_away.call(Request::GetReportMode, {0}, 1);
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(reply.error, static_cast<DWORD>(ERROR_BROKEN_PIPE));
      EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
    }
  }
  ::unsetenv("KELC_DEVICE_TIMEOUT_MS");

  // Room again: new callers are served.
  flood.clear();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ManagerClient later;
  ASSERT_TRUE(later.is_open());
  EXPECT_EQ(later.call(Request::GetReportMode, {0}, 1).out, Bytes{1});
  EXPECT_EQ(report_mode_on(steady), Bytes{1});
}

TEST_F(FloodedManager, AManagerThatDoesNotAnswerFailsTheRequestWithATimeOut) {
  ::setenv("KELC_DEVICE_TIMEOUT_MS", "300", 1);
  ManagerClient client;
  ASSERT_TRUE(client.is_open());
  EXPECT_EQ(client.call(Request::GetReportMode, {0}, 1).out, Bytes{1});

  ASSERT_EQ(::kill(daemon_.pid(), SIGSTOP), 0);
  const Reply stalled = client.call(Request::GetReportMode, {0}, 1);
  EXPECT_FALSE(stalled.ok);
  EXPECT_EQ(stalled.error, static_cast<DWORD>(ERROR_SEM_TIMEOUT));
  // With its backlog full as well, opening the device fails in time too.
  std::vector<kelc::UniqueFd> waiting;
  while (auto fd = connect_nonblocking(socket_)) waiting.push_back(std::move(fd));
  EXPECT_EQ(CreateFileA("\\\\.\\NvtUsbMgr", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SEM_TIMEOUT));
  waiting.clear();
  ASSERT_EQ(::kill(daemon_.pid(), SIGCONT), 0);
  ::unsetenv("KELC_DEVICE_TIMEOUT_MS");

  // The late answer to the abandoned request is never taken for this one:
  // the handle goes on over a fresh connection.
  const Reply set = client.call(Request::SetReportMode, {0, 2}, 1);
  EXPECT_TRUE(set.ok) << set.error;
  EXPECT_EQ(client.call(Request::GetReportMode, {0}, 1).out, Bytes{2});
}

}  // namespace
}  // namespace drivers_test
