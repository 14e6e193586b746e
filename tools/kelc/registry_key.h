// An open registry key of the machine, closed when it goes.
#pragma once

#include "registry_path.h"

#include <optional>

namespace kelc::cli {

struct RegistryValue {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
};

class RegistryKey {
 public:
  // Opens (or with create, creates) the key; throws std::runtime_error
  // naming the key when that fails.
  RegistryKey(const KeyPath& path, bool create);
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Nothing when the key cannot be opened (it does not exist).
  static std::optional<KeyPath> existing(const KeyPath& path);

  std::vector<RegistryValue> values() const;  // in insertion order
  std::optional<RegistryValue> value(std::string_view name) const;
  std::vector<std::string> subkeys() const;
  void set(std::string_view name, DWORD type, const std::vector<uint8_t>& data);

 private:
  HKEY key_{};
  std::string name_;
};

}  // namespace kelc::cli
