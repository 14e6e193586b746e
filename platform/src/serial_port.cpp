/*
 * Opens a host serial device as a raw, non-blocking line described by a "baud,parity,data
 * bits,stop bits" text, and moves bytes over it. SerialSettings::parse checks the text against the
 * table of supported rates. open then takes an exclusive flock on the device, requires a terminal,
 * and applies the settings with termios before it keeps the descriptor. open_com first maps a COM
 * number to a device path through the SERIALCOMM registry values. A failing call records its
 * message in error_ through fail and returns false or an empty result, and fd_ is -1 whenever no
 * port is open.
 */
#include <kelc/serial_port.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include <windows.h>

#include "text.h"

namespace kelc {

namespace {

// Pairs a numeric rate with its termios speed constant; kBaudRates is the only set of rates parse
// accepts.
struct BaudRate {
  int rate;
  speed_t speed;
};
constexpr std::array kBaudRates{BaudRate{300, B300},     BaudRate{600, B600},
                                BaudRate{1200, B1200},   BaudRate{2400, B2400},
                                BaudRate{4800, B4800},   BaudRate{9600, B9600},
                                BaudRate{19200, B19200}, BaudRate{38400, B38400},
                                BaudRate{57600, B57600}, BaudRate{115200, B115200}};

// Strips only spaces, not tabs, so " 9600 , n" still splits into the clean fields "9600" and "n".
std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// from_chars must consume the whole field: "8x", "" and a number too large for int all give
// nullopt.
std::optional<int> parse_int(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Falls back to B9600 for a rate missing from the table; parse rejects such rates, so the fallback
// matters only for settings built without parse.
speed_t speed_of(int baud) {
  const auto* rate = std::ranges::find(kBaudRates, baud, &BaudRate::rate);
  return rate == kBaudRates.end() ? B9600 : rate->speed;
}

}  // namespace

std::optional<SerialSettings> SerialSettings::parse(std::string_view text, std::string& error) {
  std::vector<std::string_view> fields;
  // Splitting yields at least one field: "9600,n,8" gives three and an empty text gives one empty
  // field, and both fail the count check below.
  for (std::string_view rest = text;;) {
    const size_t cut = rest.find(',');
    fields.push_back(trim(rest.substr(0, cut)));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  const std::string quoted = "serial settings \"" + std::string(text) + "\": ";
  if (fields.size() != 4) {
    error = quoted + "expected baud,parity,data bits,stop bits (e.g. 9600,n,8,1)";
    return std::nullopt;
  }
  SerialSettings settings;
  const auto baud = parse_int(fields[0]);
  // A baud that is not a number, or a number missing from the table such as 9601, leaves rate at
  // end().
  const auto* rate = baud ? std::ranges::find(kBaudRates, *baud, &BaudRate::rate) : kBaudRates.end();
  if (rate == kBaudRates.end()) {
    error = quoted + "baud rate must be one of 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, "
                     "57600, 115200";
    return std::nullopt;
  }
  settings.baud = rate->rate;
  // The parity letter is accepted in either case and stored lower-case, so "E" becomes 'e', which
  // apply_settings turns into even parity.
  if (fields[1].size() != 1 || std::string_view("neo").find(detail::ascii_lower(fields[1][0])) ==
                                   std::string_view::npos) {
    error = quoted + "parity must be n, e or o";
    return std::nullopt;
  }
  settings.parity = detail::ascii_lower(fields[1][0]);
  const auto data_bits = parse_int(fields[2]);
  if (!data_bits || (*data_bits != 7 && *data_bits != 8)) {
    error = quoted + "data bits must be 7 or 8";
    return std::nullopt;
  }
  settings.data_bits = *data_bits;
  const auto stop_bits = parse_int(fields[3]);
  if (!stop_bits || (*stop_bits != 1 && *stop_bits != 2)) {
    error = quoted + "stop bits must be 1 or 2";
    return std::nullopt;
  }
  settings.stop_bits = *stop_bits;
  return settings;
}

namespace {

bool apply_settings(int fd, const SerialSettings& settings) {
  // Starts from the device's current attributes made raw, then sets data size, parity and stop
  // bits explicitly. Hardware and software flow control are cleared and CLOCAL ignores modem
  // lines. VMIN and VTIME of zero make read return at once with whatever is buffered, which
  // read_available relies on to stop.
  termios line{};
  if (::tcgetattr(fd, &line) != 0) return false;
  ::cfmakeraw(&line);
  line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  line.c_cflag |= CLOCAL | CREAD | (settings.data_bits == 7 ? CS7 : CS8);
  if (settings.parity != 'n') line.c_cflag |= PARENB;
  if (settings.parity == 'o') line.c_cflag |= PARODD;
  if (settings.stop_bits == 2) line.c_cflag |= CSTOPB;
  line.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  line.c_cc[VMIN] = 0;
  line.c_cc[VTIME] = 0;
  const speed_t speed = speed_of(settings.baud);
  return ::cfsetispeed(&line, speed) == 0 && ::cfsetospeed(&line, speed) == 0 &&
         ::tcsetattr(fd, TCSANOW, &line) == 0;
}

std::string system_error_text(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

// The moved-from port is left with -1, so its destructor and close do nothing.
SerialPort::SerialPort(SerialPort&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(std::move(other.error_)) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
  if (this != &other) {
    // Any port this one already holds is closed before it takes over the other's descriptor.
    close();
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::move(other.error_);
  }
  return *this;
}

SerialPort::~SerialPort() { close(); }

bool SerialPort::fail(std::string text) {
  error_ = std::move(text);
  return false;
}

// Scans the SERIALCOMM values, whose names become the device path and whose REG_SZ data is
// compared with "COM<n>" ignoring case. With com 3, a value whose data is "com3" gives a path
// equal to that value's name. Data over 64 bytes makes the call fail, and that entry is skipped.
std::optional<std::filesystem::path> SerialPort::com_port_path(int com) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  const std::string wanted = "COM" + std::to_string(com);
  std::optional<std::filesystem::path> found;
  std::vector<char> name(16384);
  for (DWORD index = 0; !found; ++index) {
    DWORD name_length = static_cast<DWORD>(name.size());
    DWORD type = 0;
    std::array<uint8_t, 64> data{};
    DWORD data_size = data.size();
    const LSTATUS status = RegEnumValueA(key, index, name.data(), &name_length, nullptr, &type,
                                         data.data(), &data_size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;  // too long to be a COM name
    std::string_view text(reinterpret_cast<const char*>(data.data()), data_size);
    // The stored data may or may not end in a terminator; cutting at the first NUL handles both.
    text = text.substr(0, text.find('\0'));
    if (detail::iequals(text, wanted)) found = std::filesystem::path(std::string(name.data(), name_length));
  }
  RegCloseKey(key);
  return found;
}

// Parse errors are written straight into error_. O_NONBLOCK keeps open from waiting on modem lines
// and makes later reads and writes return EAGAIN instead of blocking; LOCK_NB makes flock fail at
// once when another descriptor holds the lock.
bool SerialPort::open(const std::filesystem::path& device, std::string_view settings) {
  close();
  error_.clear();
  const auto line = SerialSettings::parse(settings, error_);
  if (!line) return false;
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(system_error_text("cannot open " + device.native()));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return fail(device.native() + " is in use");
  }
  if (!::isatty(fd) || !apply_settings(fd, *line)) {
    // The errno text is built before close, because close may change errno.
    const std::string text = system_error_text(device.native() + " is not a usable serial line");
    ::close(fd);
    return fail(text);
  }
  fd_ = fd;
  return true;
}

// Closing first means a failed lookup also leaves the port closed.
bool SerialPort::open_com(int com, std::string_view settings) {
  close();
  auto device = com_port_path(com);
  if (!device) return fail("COM" + std::to_string(com) + " is not a serial port of this machine");
  return open(*device, settings);
}

void SerialPort::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Loops until every byte is written. On EAGAIN or a zero count it polls for writability with no
// timeout, so a stalled line blocks the call; a hang-up without POLLOUT ends it with an error.
bool SerialPort::write(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return fail("the serial port is not open");
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes = bytes.subspan(static_cast<size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) return fail(system_error_text("serial write"));
    pollfd waiting{fd_, POLLOUT, 0};
    if (::poll(&waiting, 1, -1) < 0 && errno != EINTR) return fail(system_error_text("serial poll"));
    if ((waiting.revents & (POLLERR | POLLHUP)) != 0 && (waiting.revents & POLLOUT) == 0) {
      return fail("serial write: the line is gone");
    }
  }
  return true;
}

// Drains the buffered input in 4096-byte chunks until read returns EAGAIN or 0. A read error is
// recorded, but the bytes already received are still returned.
std::vector<uint8_t> SerialPort::read_available() {
  std::vector<uint8_t> received;
  if (fd_ < 0) {
    fail("the serial port is not open");
    return received;
  }
  std::array<uint8_t, 4096> chunk;
  for (;;) {
    const ssize_t count = ::read(fd_, chunk.data(), chunk.size());
    if (count > 0) {
      received.insert(received.end(), chunk.begin(), chunk.begin() + count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno != EAGAIN) fail(system_error_text("serial read"));
    return received;
  }
}

// A negative timeout waits forever. false with error_ unchanged means the time ran out; after
// EINTR, poll restarts with the full timeout.
bool SerialPort::wait_readable(int timeout_ms) {
  if (fd_ < 0) return fail("the serial port is not open");
  pollfd waiting{fd_, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&waiting, 1, timeout_ms < 0 ? -1 : timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return fail(system_error_text("serial poll"));
  if ((waiting.revents & POLLIN) != 0) return true;
  if ((waiting.revents & (POLLERR | POLLHUP)) != 0) return fail("serial read: the line is gone");
  return false;
}

// Drops received bytes not yet read; does nothing when the port is closed.
void SerialPort::discard_input() {
  if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

}  // namespace kelc
