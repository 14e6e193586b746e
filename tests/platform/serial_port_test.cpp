// SerialPort over a pseudo-terminal pair: the port opens the tty end, the
// test plays the far end of the line on the master.
#include <gtest/gtest.h>
#include <kelc/serial_port.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <numeric>
#include <thread>

#include <windows.h>

#include "fresh_root.h"

namespace kelc::test {
namespace {

// Owns the master side of a pseudo-terminal pair and the path of its tty side, which SerialPort
// opens. The test reads and writes the master to act as the device at the far end of the line.
// Construction throws runtime_error when no pair can be set up.
class PtyPair {
 public:
  PtyPair() {
    // O_NOCTTY keeps the master from becoming the test process's controlling terminal, and
    // O_CLOEXEC keeps it out of any child the test starts.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // A negative descriptor or a failed grantpt or unlockpt aborts with an exception, so a test
    // never runs against a half-made pair.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    // ptsname may return a static buffer, so its text is copied into the path at once.
    tty_ = ::ptsname(master_);
    // The far end reads raw bytes too.
    termios line{};
    ::tcgetattr(master_, &line);
    ::cfmakeraw(&line);
    ::tcsetattr(master_, TCSANOW, &line);
  }
  ~PtyPair() { close_master(); }
  // Closing the master is how a test makes the far end go away. Resetting the descriptor to -1
  // makes a second call, and the destructor after it, do nothing.
  void close_master() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  int master() const { return master_; }
  const std::filesystem::path& tty() const { return tty_; }

  // Collects up to count bytes, waiting up to 5000 ms for each chunk. A poll timeout or error, or
  // a read of zero or fewer bytes, ends the loop early, so the caller gets a short vector and its
  // comparison fails instead of hanging. Each read asks only for what is still wanted: with count
  // 10 and 4 bytes held, it asks for min(4096, 6) = 6.
  std::vector<uint8_t> read_master(size_t count) {
    std::vector<uint8_t> bytes;
    while (bytes.size() < count) {
      pollfd waiting{master_, POLLIN, 0};
      if (::poll(&waiting, 1, 5000) <= 0) break;
      uint8_t chunk[4096];
      const ssize_t got = ::read(master_, chunk, std::min(sizeof chunk, count - bytes.size()));
      if (got <= 0) break;
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
  }

 private:
  int master_ = -1;
  std::filesystem::path tty_;
};

// Each case pairs an input with the settings expected, or nullopt for a refusal, and a word the
// error must contain. Accepted cases show that parity is stored in lower case and that spaces
// around fields are dropped. Refused cases cover baud rates outside the accepted set, a missing or
// extra field, and the empty string.
TEST(SerialSettingsTest, ReadsTheWindowsTextForm) {
  struct Case {
    const char* text;
    std::optional<SerialSettings> expected;
    const char* error_mentions;
  };
  const Case cases[] = {
      {"9600,n,8,1", SerialSettings{9600, 'n', 8, 1}, nullptr},
      {"115200,E,7,2", SerialSettings{115200, 'e', 7, 2}, nullptr},
      {"300,o,8,1", SerialSettings{300, 'o', 8, 1}, nullptr},
      {" 19200 , N , 8 , 1 ", SerialSettings{19200, 'n', 8, 1}, nullptr},
      {"14400,n,8,1", std::nullopt, "baud"},
      {"200,n,8,1", std::nullopt, "baud"},
      {"230400,n,8,1", std::nullopt, "baud"},
      {"fast,n,8,1", std::nullopt, "baud"},
      {"9600,x,8,1", std::nullopt, "parity"},
      {"9600,none,8,1", std::nullopt, "parity"},
      {"9600,,8,1", std::nullopt, "parity"},
      {"9600,n,6,1", std::nullopt, "data bits"},
      {"9600,n,8,3", std::nullopt, "stop bits"},
      {"9600,n,8,1.5", std::nullopt, "stop bits"},
      {"9600,n,8", std::nullopt, "expected"},
      {"9600,n,8,1,x", std::nullopt, "expected"},
      {"", std::nullopt, "expected"},
  };
  for (const Case& c : cases) {
    // Every case runs in one loop, so the trace tags any failure with its input.
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_EQ(SerialSettings::parse(c.text, error), c.expected);
    // Cases that parse successfully have no error text to check.
    if (c.error_mentions != nullptr) {
      EXPECT_NE(error.find(c.error_mentions), std::string::npos) << error;
    }
  }
}

using SerialPortTest = PlatformTest;

// Bad settings and a missing device both leave the port closed, each with an error naming its
// cause. A good open yields a raw, non-blocking, close-on-exec descriptor.
TEST_F(SerialPortTest, OpenSetsARawLineOrRefusesBadSettings) {
  PtyPair pty;
  SerialPort refused;
  EXPECT_FALSE(refused.open(pty.tty(), "9600,n,9,1"));
  EXPECT_FALSE(refused.is_open());
  EXPECT_NE(refused.last_error_text().find("data bits"), std::string::npos);
  // The error has to name the missing path.
  EXPECT_FALSE(refused.open(root_.path() / "no-such-tty", "9600,n,8,1"));
  EXPECT_NE(refused.last_error_text().find("no-such-tty"), std::string::npos);

  // A pseudo-terminal keeps 8 bits without parity whatever is asked, so
  // the line check covers what it does honour.
  SerialPort port;
  ASSERT_TRUE(port.open(pty.tty(), "115200,e,7,2")) << port.last_error_text();
  termios line{};
  ASSERT_EQ(::tcgetattr(port.fd(), &line), 0);
  EXPECT_EQ(::cfgetospeed(&line), speed_t{B115200});
  EXPECT_EQ(::cfgetispeed(&line), speed_t{B115200});
  // CSTOPB comes from the trailing 2 in the settings.
  EXPECT_NE(line.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u) << "not raw";
  EXPECT_EQ(line.c_oflag & OPOST, 0u) << "not raw";
  EXPECT_NE(::fcntl(port.fd(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(port.fd(), F_GETFD) & FD_CLOEXEC, 0);
}

// Checks bulk writes, small reads, discarding input, and a write that fails once the far end has
// closed.
TEST_F(SerialPortTest, BytesTravelBothWays) {
  PtyPair pty;
  SerialPort port;
  ASSERT_TRUE(port.open(pty.tty(), "9600,n,8,1")) << port.last_error_text();

  // Far more than the line buffers: write() must wait for room, not fail.
  std::vector<uint8_t> outgoing(200000);
  // The uint8_t counter wraps every 256 bytes, so the pattern 0..255 repeats and a lost or
  // reordered chunk shows up in the comparison.
  std::iota(outgoing.begin(), outgoing.end(), uint8_t{0});
  std::vector<uint8_t> arrived;
  // The master is drained on another thread while write runs. Without that, the pty buffers would
  // fill and write could never finish.
  std::thread far_end([&] { arrived = pty.read_master(outgoing.size()); });
  EXPECT_TRUE(port.write(outgoing)) << port.last_error_text();
  far_end.join();
  EXPECT_EQ(arrived, outgoing);

  // Nothing has been sent to the port yet, so a zero timeout reports nothing to read and
  // read_available returns empty instead of blocking.
  EXPECT_FALSE(port.wait_readable(0));
  EXPECT_TRUE(port.read_available().empty());
  // CR, a high-bit byte and NUL are included because a raw line must pass each of them through
  // unchanged.
  const uint8_t reply[] = {0x01, '0', 0x0D, 0x80, 0x00};
  ASSERT_EQ(::write(pty.master(), reply, sizeof reply), static_cast<ssize_t>(sizeof reply));
  std::vector<uint8_t> received;
  // The reply may arrive in pieces, so the loop gathers it until all five bytes are in or a 5000
  // ms wait ends empty.
  while (received.size() < sizeof reply && port.wait_readable(5000)) {
    const auto chunk = port.read_available();
    received.insert(received.end(), chunk.begin(), chunk.end());
  }
  EXPECT_EQ(received, std::vector<uint8_t>(reply, reply + sizeof reply));

  // Discarded input is gone.
  ASSERT_EQ(::write(pty.master(), reply, sizeof reply), static_cast<ssize_t>(sizeof reply));
  // Waiting first proves the bytes reached the port, so the empty read that follows shows they
  // were discarded rather than not yet arrived.
  ASSERT_TRUE(port.wait_readable(5000));
  port.discard_input();
  EXPECT_TRUE(port.read_available().empty());

  // The far end goes away: writing says so.
  pty.close_master();
  EXPECT_FALSE(port.write(outgoing));
  EXPECT_FALSE(port.last_error_text().empty());
}

// A second open of a held tty fails with "in use". Moving a port carries the hold with it, and
// only closing the moved-to port frees the line.
TEST_F(SerialPortTest, ALineIsHeldByOnePortAtATime) {
  PtyPair pty;
  SerialPort first;
  ASSERT_TRUE(first.open(pty.tty(), "9600,n,8,1"));
  SerialPort second;
  EXPECT_FALSE(second.open(pty.tty(), "9600,n,8,1"));
  EXPECT_NE(second.last_error_text().find("in use"), std::string::npos);

  SerialPort moved = std::move(first);
  EXPECT_FALSE(first.is_open());
  EXPECT_TRUE(moved.is_open());
  moved.close();
  EXPECT_TRUE(second.open(pty.tty(), "9600,n,8,1")) << second.last_error_text();
}

// The test writes device-path to COM-name entries under SERIALCOMM. com_port_path(n) must match
// "COMn" regardless of case ("com3" answers 3), must not take "COM30" for 3, and returns nullopt
// for a number with no entry.
TEST_F(SerialPortTest, ComPortsAreFoundThroughSerialComm) {
  PtyPair pty;
  HKEY map = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &map, nullptr),
            ERROR_SUCCESS);
  auto set = [&](const std::string& name, const std::string& com) {
    return RegSetValueExA(map, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(com.c_str()),
                          static_cast<DWORD>(com.size() + 1));
  };
  ASSERT_EQ(set("/dev/ttyS29", "COM30"), ERROR_SUCCESS);  // a near miss comes first
  ASSERT_EQ(set(pty.tty().native(), "com3"), ERROR_SUCCESS);
  RegCloseKey(map);

  EXPECT_EQ(SerialPort::com_port_path(3), pty.tty());
  EXPECT_EQ(SerialPort::com_port_path(30), std::filesystem::path("/dev/ttyS29"));
  EXPECT_EQ(SerialPort::com_port_path(4), std::nullopt);

  SerialPort port;
  // open_com resolves the number through the same map, so the frame written here comes out on the
  // pty master.
  ASSERT_TRUE(port.open_com(3, "19200,n,8,1")) << port.last_error_text();
  const uint8_t frame[] = {0x01, 'O', 'I', 0x0D};
  ASSERT_TRUE(port.write(frame));
  EXPECT_EQ(pty.read_master(sizeof frame), std::vector<uint8_t>(frame, frame + sizeof frame));

  SerialPort missing;
  EXPECT_FALSE(missing.open_com(4, "9600,n,8,1"));
  // The error for an unmapped number names the port in upper case.
  EXPECT_NE(missing.last_error_text().find("COM4"), std::string::npos);
}

}  // namespace
}  // namespace kelc::test
