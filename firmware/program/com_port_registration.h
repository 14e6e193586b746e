// Publishes an emulated serial line as COM<n>: the value named after the tty
// under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM holds "COM<n>". The value goes
// away with the object.
#pragma once

#include <optional>
#include <string>

namespace fwemu {

class ComPortRegistration {
 public:
  // Any other value that claims the same COM port (left by an emulator that
  // did not end cleanly) is deleted first. Nothing, with error set, when the
  // registry refused.
  static std::optional<ComPortRegistration> publish(const std::string& tty_path, int com, std::string& error);

  ComPortRegistration(ComPortRegistration&& other) noexcept;
  ComPortRegistration& operator=(ComPortRegistration&& other) noexcept;
  ComPortRegistration(const ComPortRegistration&) = delete;
  ComPortRegistration& operator=(const ComPortRegistration&) = delete;
  ~ComPortRegistration();

 private:
  explicit ComPortRegistration(std::string tty_path) : tty_path_(std::move(tty_path)) {}
  void withdraw();

  std::string tty_path_;  // empty once moved from
};

}  // namespace fwemu
