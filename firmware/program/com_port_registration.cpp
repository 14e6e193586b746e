/*
 * Registers an emulated tty under a Windows COM name in the SERIALCOMM map and removes it again.
 * publish() clears other values that claim the same name before writing its own. withdraw() is
 * reached from the destructor and from move assignment, and it deletes only the value this object
 * wrote.
 */
#include "com_port_registration.h"

#include <windows.h>

#include <array>
#include <strings.h>
#include <utility>
#include <vector>

namespace fwemu {
namespace {

constexpr const char* kSerialCommKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

class RegistryKey {
 public:
  RegistryKey() = default;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() {
    if (key_) RegCloseKey(key_);
  }
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Names of the values whose REG_SZ data is the given COM name.
std::vector<std::string> values_claiming(HKEY key, const std::string& com_name) {
  std::vector<std::string> names;
  // A buffer of 16384 characters holds the longest value name the registry allows, plus its
  // terminator.
  std::vector<char> name(16384);
  for (DWORD index = 0;; ++index) {
    // RegEnumValueA overwrites both sizes, so they are reset at every index.
    DWORD name_length = static_cast<DWORD>(name.size());
    DWORD type = 0;
    std::array<BYTE, 64> data{};
    DWORD data_size = data.size();
    const LSTATUS status =
        RegEnumValueA(key, index, name.data(), &name_length, nullptr, &type, data.data(), &data_size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;  // too long to be a COM name
    std::string text(reinterpret_cast<const char*>(data.data()), data_size);
    // The stored size may count the terminator, so the text is cut at the first NUL.
    text = text.substr(0, text.find('\0'));
    // The match ignores case, so "com3" counts as a claim on COM3.
    if (::strcasecmp(text.c_str(), com_name.c_str()) == 0) names.emplace_back(name.data(), name_length);
  }
  return names;
}

}  // namespace

std::optional<ComPortRegistration> ComPortRegistration::publish(const std::string& tty_path, int com,
                                                                std::string& error) {
  RegistryKey key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSerialCommKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, key.out(), nullptr) != ERROR_SUCCESS) {
    error = std::string("cannot open HKLM\\") + kSerialCommKey;
    return std::nullopt;
  }
  const std::string com_name = "COM" + std::to_string(com);
  // All names are gathered before any is deleted, because deleting during the enumeration would
  // shift the indexes it walks. The tty's own value is kept and overwritten below.
  for (const auto& stale : values_claiming(key.get(), com_name))
    if (stale != tty_path) RegDeleteValueA(key.get(), stale.c_str());
  if (RegSetValueExA(key.get(), tty_path.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(com_name.c_str()),
                     static_cast<DWORD>(com_name.size() + 1)) != ERROR_SUCCESS) {
    error = "cannot register " + tty_path + " as " + com_name;
    return std::nullopt;
  }
  return ComPortRegistration(tty_path);
}

ComPortRegistration::ComPortRegistration(ComPortRegistration&& other) noexcept
    : tty_path_(std::exchange(other.tty_path_, {})) {}

ComPortRegistration& ComPortRegistration::operator=(ComPortRegistration&& other) noexcept {
  if (this != &other) {
    // The value this object held is deleted before it takes over the other object's path.
    withdraw();
    tty_path_ = std::exchange(other.tty_path_, {});
  }
  return *this;
}

ComPortRegistration::~ComPortRegistration() { withdraw(); }

void ComPortRegistration::withdraw() {
  if (tty_path_.empty()) return;
  RegistryKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSerialCommKey, 0, KEY_ALL_ACCESS, key.out()) == ERROR_SUCCESS)
    RegDeleteValueA(key.get(), tty_path_.c_str());
  // The path is cleared even when the key could not be opened, so a later call does nothing.
  tty_path_.clear();
}

}  // namespace fwemu
