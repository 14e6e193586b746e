/*
 * Opens or creates one HKLM key once and reads typed values from it directly. Every write is
 * posted to the shared registry writer by key path, not through the open handle. If the key cannot
 * be opened, key_ stays null: reads then return nothing, yet writes are still posted. The move
 * constructor takes the handle and nulls the source, so only one destructor closes it.
 */
#include "settings_store.h"

#include "registry_writer.h"

#include <cstdio>
#include <utility>

namespace nvtmgr {

SettingsStore::SettingsStore(std::string key_path) : key_path_(std::move(key_path)) {
  const LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_path_.c_str(), 0, nullptr,
                                         REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key_,
                                         nullptr);
  if (status != ERROR_SUCCESS) {
    // A null key_ marks the store as having no key, whatever the failed call left in it.
    key_ = nullptr;
    std::fprintf(stderr, "nvtmgrd: cannot open registry key HKLM\\%s (error %d); settings will not persist\n",
                 key_path_.c_str(), static_cast<int>(status));
  }
}

SettingsStore::SettingsStore(SettingsStore&& other) noexcept
    : key_path_(std::move(other.key_path_)), key_(std::exchange(other.key_, nullptr)) {}

SettingsStore::~SettingsStore() {
  if (key_) RegCloseKey(key_);
}

std::optional<uint32_t> SettingsStore::read_dword(const char* name) const {
  if (!key_) return std::nullopt;
  DWORD type = 0;
  uint32_t value = 0;
  DWORD size = sizeof(value);
  // A value stored with another type, or a DWORD of another length, reads as missing rather than
  // being reinterpreted.
  if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(value))
    return std::nullopt;
  return value;
}

std::optional<std::vector<uint8_t>> SettingsStore::read_binary(const char* name, size_t size) const {
  if (!key_) return std::nullopt;
  std::vector<uint8_t> bytes(size);
  DWORD type = 0;
  DWORD got = static_cast<DWORD>(size);
  // got carries the buffer size in and the stored size out; a stored value of any other length is
  // rejected, so callers get exactly size bytes or nothing.
  if (RegQueryValueExA(key_, name, nullptr, &type, bytes.data(), &got) != ERROR_SUCCESS ||
      type != REG_BINARY || got != size)
    return std::nullopt;
  return bytes;
}

bool SettingsStore::write_dword(const char* name, uint32_t value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  registry_writer().post(key_path_, name, REG_DWORD, std::vector<uint8_t>(bytes, bytes + sizeof(value)));
  // Always true: the post either writes at once or queues, and neither outcome is reported back.
  return true;
}

bool SettingsStore::write_binary(const char* name, std::span<const uint8_t> bytes) {
  registry_writer().post(key_path_, name, REG_BINARY, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  return true;
}

std::string manager_settings_key(bool rs232) {
  // For example, manager_settings_key(true) gives
  // SYSTEM\CurrentControlSet\Services\NvtRs232\Parameters.
  return std::string("SYSTEM\\CurrentControlSet\\Services\\") + (rs232 ? "NvtRs232" : "NvtUsb") +
         "\\Parameters";
}

std::string controller_settings_key(bool rs232, const std::string& controller_name) {
  return manager_settings_key(rs232) + "\\" + controller_name;
}

}  // namespace nvtmgr
