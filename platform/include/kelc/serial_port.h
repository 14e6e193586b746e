// A serial line (termios) for the RS232 manager and the editor's direct
// serial transport. COM port numbers map to tty paths through
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, where a value named after the tty
// holds "COM<n>".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kelc/api.h>

namespace kelc {

// Line settings in the Windows text form "baud,parity,data bits,stop bits",
// e.g. "9600,n,8,1": baud 300..115200 (a standard rate), parity n/e/o, 7 or
// 8 data bits, 1 or 2 stop bits.
struct KELC_API SerialSettings {
  int baud = 9600;
  char parity = 'n';
  int data_bits = 8;
  int stop_bits = 1;

  // nullopt for bad text, with error saying which part is wrong.
  static std::optional<SerialSettings> parse(std::string_view text, std::string& error);
  bool operator==(const SerialSettings&) const = default;
};

class KELC_API SerialPort {
 public:
  SerialPort() = default;
  SerialPort(SerialPort&& other) noexcept;
  SerialPort& operator=(SerialPort&& other) noexcept;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  ~SerialPort();

  // The tty that COM<com> stands for on this machine.
  static std::optional<std::filesystem::path> com_port_path(int com);

  // settings as SerialSettings reads them. The line is raw and
  // non-blocking, and held exclusively: a second open of the same line fails
  // as on Windows. false with last_error_text() on failure.
  bool open(const std::filesystem::path& device, std::string_view settings);
  bool open_com(int com, std::string_view settings);
  void close();

  bool is_open() const noexcept { return fd_ >= 0; }
  int fd() const noexcept { return fd_; }

  // Writes every byte, waiting while the line is full.
  bool write(std::span<const uint8_t> bytes);
  // Everything received so far; never waits.
  std::vector<uint8_t> read_available();
  // true when input is waiting; false on timeout (negative: wait forever)
  // or when the line is gone (then last_error_text() says so).
  bool wait_readable(int timeout_ms);
  // Drops input received but not read.
  void discard_input();

  const std::string& last_error_text() const noexcept { return error_; }

 private:
  bool fail(std::string text);

  int fd_ = -1;
  std::string error_;
};

}  // namespace kelc
