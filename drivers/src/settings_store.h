// One registry key under HKEY_LOCAL_MACHINE that holds persisted settings.
// The key is created when the store opens, and stays open for the daemon's
// life. A failing registry leaves the daemon running on what it has in
// memory; the failure is reported on standard error. Writes go through the
// registry writer, so a locked registry never holds the manager up.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nvtmgr {

class SettingsStore {
 public:
  explicit SettingsStore(std::string key_path);
  SettingsStore(SettingsStore&& other) noexcept;
  SettingsStore& operator=(SettingsStore&&) = delete;
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;
  ~SettingsStore();

  const std::string& key_path() const { return key_path_; }

  // Nothing when the value is missing or has another type or size.
  std::optional<uint32_t> read_dword(const char* name) const;
  std::optional<std::vector<uint8_t>> read_binary(const char* name, size_t size) const;

  // Queued for the registry writer: the value is kept and written as soon
  // as the registry takes it (registry_writer.h); the caller never waits.
  bool write_dword(const char* name, uint32_t value);
  bool write_binary(const char* name, std::span<const uint8_t> bytes);

 private:
  std::string key_path_;
  HKEY key_ = nullptr;
};

// Registry paths of the two managers' settings.
std::string manager_settings_key(bool rs232);
std::string controller_settings_key(bool rs232, const std::string& controller_name);

}  // namespace nvtmgr
