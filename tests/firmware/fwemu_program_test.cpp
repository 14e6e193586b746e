// The fwemu program end to end, in real time: a serial line found through
// the registry, the control socket, and a clean stop on SIGTERM.
#include "controller_fixture.h"

#include <kelc/host.h>
#include <windows.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

// environ is passed to posix_spawn so each child gets this test's environment.
extern char** environ;

namespace fwemu::test {
namespace {

// Generous: a loaded build machine may be slow to start a program. Not a
// measure of speed; only a guard against hanging forever.
constexpr int kPatienceMs = 20'000;

// Scans every value under SERIALCOMM for REG_SZ data equal to com, and returns that value's name,
// which the test then opens as a tty path. Returns nullopt if the key cannot be opened or nothing
// matches; if several values match, the last one wins.
std::optional<std::string> serialcomm_value_for(const std::string& com) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::nullopt;
  std::optional<std::string> found;
  for (DWORD i = 0;; ++i) {
    char name[512];
    DWORD name_length = sizeof name;
    BYTE data[64] = {};
    DWORD data_size = sizeof data;
    DWORD type = 0;
    const LSTATUS status = RegEnumValueA(key, i, name, &name_length, nullptr, &type, data, &data_size);
    // Only ERROR_NO_MORE_ITEMS ends the loop. An index that fails in any other way is skipped.
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_SUCCESS && type == REG_SZ && com == reinterpret_cast<const char*>(data))
      found = std::string(name, name_length);
  }
  RegCloseKey(key);
  return found;
}

// Creates the key if it is missing. The stored size counts the terminating NUL.
bool set_serialcomm_value(const std::string& name, const std::string& com) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const bool ok = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(com.c_str()),
                                 static_cast<DWORD>(com.size() + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

// Reads exactly n bytes, waiting in poll.
Bytes read_bytes(int fd, size_t n) {
  // Returns fewer than n bytes if poll waits kPatienceMs with nothing arriving, or if read reports
  // end or error. The caller's comparison then fails instead of hanging.
  Bytes got;
  while (got.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kPatienceMs) <= 0) break;
    uint8_t buffer[256];
    // Never asks for more than is still wanted, so bytes beyond n stay for the next call.
    const ssize_t r = ::read(fd, buffer, std::min(sizeof buffer, n - got.size()));
    if (r <= 0) break;
    got.insert(got.end(), buffer, buffer + r);
  }
  return got;
}

class FwemuProgram : public ::testing::Test {
 protected:
  // Each test gets its own machine root in a temp folder, with a machine.json that describes one
  // RS232 controller on COM3.
  void SetUp() override {
    root_ = dir_.path() / "root";
    kelc::prepare_machine_root(root_);
    kelc::set_machine_root(root_);
    std::ofstream(root_ / "run" / "machine.json") << R"({"controllers":[
      {"name":"RS232_DEVICE0","interface":"rs232","attach":"serial","com":3,
       "model":"QXRB7200","firmware":"V30100"}]})";
  }
  // Kills and reaps a program that was never stopped, so no child outlives its test.
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // The program is told the pipe's write end by number and writes "ready\n" to it. The child
  // closes the read end. The parent closes its own copy of the write end, so a program that exits
  // without writing makes read see end of file.
  void start() {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const std::string notify = std::to_string(pipe_fds[1]);
    const std::string root = root_.string();
    std::vector<std::string> args{FWEMU_PROGRAM, "--controller", "RS232_DEVICE0", "--root", root, "--notify-fd", notify};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    ASSERT_EQ(::posix_spawn(&pid_, FWEMU_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    const Bytes ready = read_bytes(pipe_fds[0], 6);
    ::close(pipe_fds[0]);
    ASSERT_EQ(ready, bytes_of("ready\n")) << "fwemu did not come up";
  }

  // Returns the exit code, or 128 plus the signal number if the process was killed. 0 means a
  // clean exit on SIGTERM.
  int stop() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Opens the COM port's tty as a program would: raw, 9600 8N1.
  int open_line(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    // CLOCAL ignores the modem lines and CREAD turns the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(fd, TCSANOW, &tio);
    ::tcflush(fd, TCIOFLUSH);
    return fd;
  }

  // Sends one request as a single seqpacket and returns one answer packet of up to 4096 bytes.
  // Returns an empty string if connect, send or recv fails.
  std::string control(const std::string& request) {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (root_ / "run" / "emu" / "RS232_DEVICE0.ctl").string();
    // Copying at most size minus 1 keeps the last byte of sun_path as the zero that address{} put
    // there.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    std::string answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) answer.assign(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer;
  }

  TempDir dir_;
  std::filesystem::path root_;
  pid_t pid_ = -1;
};

TEST_F(FwemuProgram, AnswersOnItsComPortAndSendsTouchesFromTheControlSocket) {
  // A stale claim on COM3 is planted first, and the program must replace it with its own tty.
  ASSERT_TRUE(set_serialcomm_value("/dev/left-behind", "COM3"));
  start();
  const auto tty = serialcomm_value_for("COM3");
  ASSERT_TRUE(tty.has_value()) << "COM3 is not registered";
  EXPECT_NE(*tty, "/dev/left-behind") << "the stale claim on COM3 is gone";

  const int line = open_line(*tty);
  const Bytes ut = frame("UT");
  ASSERT_EQ(::write(line, ut.data(), ut.size()), static_cast<ssize_t>(ut.size()));
  // 10 bytes is 0x01, the eight model characters, then 0x0D.
  EXPECT_EQ(read_bytes(line, 10), frame("QXRB7200"));

  EXPECT_NE(control(R"({"cmd":"tap","x":300,"y":5000})").find(R"("ok":true)"), std::string::npos);
  // The tap yields two 5-byte reports, down then up, at the same point.
  EXPECT_EQ(read_bytes(line, 10), (Bytes{0x81, 0x2C, 0x02, 0x08, 0x27, 0x80, 0x2C, 0x02, 0x08, 0x27}));
  EXPECT_NE(control("{oops").find(R"("ok":false)"), std::string::npos);
  ::close(line);

  // A program may close the port and a later one open it again.
  const int again = open_line(*tty);
  const Bytes oi = frame("OI");
  ASSERT_EQ(::write(again, oi.data(), oi.size()), static_cast<ssize_t>(oi.size()));
  // V30100 is the firmware text from machine.json; the 8 bytes are those six characters plus the
  // two frame edges.
  EXPECT_EQ(read_bytes(again, 8), frame("V30100"));
  ::close(again);

  // After SIGTERM the program must exit with 0, withdraw COM3 and remove the socket file, and
  // leave the frame log and eeprom.bin under emu/RS232_DEVICE0.
  EXPECT_EQ(stop(), 0);
  EXPECT_FALSE(serialcomm_value_for("COM3").has_value()) << "COM3 withdrawn at exit";
  EXPECT_FALSE(std::filesystem::exists(root_ / "run" / "emu" / "RS232_DEVICE0.ctl"));
  const auto log = read_lines(root_ / "emu" / "RS232_DEVICE0" / "frames.log");
  EXPECT_NE(std::find(log.begin(), log.end(), "RS232_DEVICE0 rx 01 55 54 0D"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "RS232_DEVICE0 tx 81 2C 02 08 27"), log.end());
  EXPECT_TRUE(std::filesystem::exists(root_ / "emu" / "RS232_DEVICE0" / "eeprom.bin"));
}

// Usage errors (no controller, --controller without a value, an unknown option) exit with 2. A
// controller that machine.json does not describe exits with 1.
TEST_F(FwemuProgram, RefusesAControllerItCannotServe) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const std::string root = root_.string();
  for (const auto& c : std::vector<Case>{
           {{"--root", root}, 2},
           {{"--controller"}, 2},
           {{"--controller", "RS232_DEVICE0", "--bogus", "1"}, 2},
           {{"--controller", "RS232_DEVICE7", "--root", root}, 1},
       }) {
    std::vector<std::string> args{FWEMU_PROGRAM};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, FWEMU_PROGRAM, nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    // The argument count tells the failing case apart.
    EXPECT_EQ(WEXITSTATUS(status), c.status) << args.size();
  }
}

}  // namespace
}  // namespace fwemu::test
