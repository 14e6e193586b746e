/*
 * Wraps one Win32 registry key handle: the constructor opens it for reading or creates it with
 * full access, the destructor closes it, and reads and writes go through the ANSI Reg*A calls.
 * Every failing status becomes a std::runtime_error naming the key, saying "not found" for
 * ERROR_FILE_NOT_FOUND and giving the numeric code otherwise. Listing values and reading one value
 * both enlarge their data buffer and retry when the API answers ERROR_MORE_DATA.
 */
#include "registry_key.h"

#include <algorithm>
#include <stdexcept>

namespace kelc::cli {

namespace {

// A 1 MiB ceiling on the buffer that values() grows; once the buffer has reached it,
// ERROR_MORE_DATA is reported as an error.
constexpr size_t kLargestValue = 1 << 20;

std::runtime_error failure(const std::string& what, const std::string& key, LSTATUS status) {
  std::string reason = status == ERROR_FILE_NOT_FOUND ? "not found" : "error " + std::to_string(status);
  return std::runtime_error(what + " " + key + ": " + reason);
}

}  // namespace

RegistryKey::RegistryKey(const KeyPath& path, bool create) : name_(path.full()) {
  LSTATUS status;
  if (create) {
    DWORD disposition = 0;
    status = RegCreateKeyExA(path.hive, path.subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                             nullptr, &key_, &disposition);
  } else {
    status = RegOpenKeyExA(path.hive, path.subkey.c_str(), 0, KEY_READ, &key_);
  }
  // E.g. a missing key opened for reading gives "key HKEY_LOCAL_MACHINE\X: not found".
  if (status != ERROR_SUCCESS) throw failure(create ? "cannot create key" : "key", name_, status);
}

RegistryKey::~RegistryKey() { RegCloseKey(key_); }

// The key is opened and closed at once; only whether the open succeeds matters.
std::optional<KeyPath> RegistryKey::existing(const KeyPath& path) {
  HKEY key{};
  if (RegOpenKeyExA(path.hive, path.subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  RegCloseKey(key);
  return path;
}

std::vector<RegistryValue> RegistryKey::values() const {
  std::vector<RegistryValue> out;
  std::vector<char> name(16384);
  std::vector<uint8_t> data(1024);
  for (DWORD index = 0;;) {
    // Both lengths are reset on every pass, because RegEnumValueA overwrites them with the lengths
    // it wrote or needs.
    DWORD name_length = static_cast<DWORD>(name.size());
    DWORD data_length = static_cast<DWORD>(data.size());
    DWORD type = REG_NONE;
    const LSTATUS status =
        RegEnumValueA(key_, index, name.data(), &name_length, nullptr, &type, data.data(), &data_length);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_MORE_DATA && data.size() < kLargestValue) {
      // Same index again with room for the data.
      data.resize(std::max<size_t>(data_length, data.size() * 2));
      continue;
    }
    if (status != ERROR_SUCCESS) throw failure("cannot list the values of", name_, status);
    out.push_back({std::string(name.data(), name_length), type,
                   std::vector<uint8_t>(data.begin(), data.begin() + data_length)});
    ++index;
  }
  return out;
}

std::optional<RegistryValue> RegistryKey::value(std::string_view name) const {
  const std::string value_name(name);
  DWORD type = REG_NONE;
  DWORD size = 0;
  // The first call passes no buffer and only learns the size and type.
  LSTATUS status = RegQueryValueExA(key_, value_name.c_str(), nullptr, &type, nullptr, &size);
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  std::vector<uint8_t> data(size);
  // After the size query, up to five reads are tried with a buffer resized to the last reported
  // size; if the value still does not fit, or any other status comes back, the last status is
  // thrown.
  for (int tries = 0; status == ERROR_SUCCESS || status == ERROR_MORE_DATA; ++tries) {
    data.resize(size);
    status = RegQueryValueExA(key_, value_name.c_str(), nullptr, &type, data.data(), &size);
    if (status == ERROR_SUCCESS) {
      data.resize(size);
      return RegistryValue{value_name, type, data};
    }
    if (tries > 3) break;  // the value keeps growing under us
  }
  throw failure("cannot read value " + value_name + " of", name_, status);
}

std::vector<std::string> RegistryKey::subkeys() const {
  std::vector<std::string> out;
  // 256 characters hold the longest key name the registry allows (255 plus the terminator), so no
  // retry is needed here.
  std::vector<char> name(256);
  for (DWORD index = 0;; ++index) {
    DWORD length = static_cast<DWORD>(name.size());
    const LSTATUS status = RegEnumKeyExA(key_, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) throw failure("cannot list the subkeys of", name_, status);
    out.emplace_back(name.data(), length);
  }
  return out;
}

void RegistryKey::set(std::string_view name, DWORD type, const std::vector<uint8_t>& data) {
  const std::string value_name(name);
  // The bytes are stored exactly as given; for strings parse_data has already appended the
  // terminating NUL.
  const LSTATUS status =
      RegSetValueExA(key_, value_name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
  if (status != ERROR_SUCCESS) throw failure("cannot set value " + value_name + " of", name_, status);
}

}  // namespace kelc::cli
