// A registry key of HKEY_LOCAL_MACHINE opened for reading and writing: the
// suite's application key and the autostart key. The library opens keys
// that its installation made and never creates them.
#pragma once

#include <optional>
#include <span>

#include <windows.h>

namespace kelapi {

inline constexpr const char* kAppKey = "SYSTEM\\CurrentControlSet\\Control\\NvtApp";
inline constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

class RegistryKey {
 public:
  // Opened with KEY_ALL_ACCESS; is_open() says whether that worked.
  explicit RegistryKey(const char* path);
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey();

  bool is_open() const { return key_ != nullptr; }

  // A REG_DWORD value; nothing when it is missing or of another type.
  std::optional<DWORD> read_dword(const char* name) const;
  bool write_dword(const char* name, DWORD value) const;
  // A REG_SZ value into the buffer, always terminated; false when it is
  // missing, of another type or does not fit with its terminator.
  bool read_text(const char* name, std::span<char> buffer) const;
  bool write_text(const char* name, const char* text) const;
  bool delete_value(const char* name) const;

 private:
  HKEY key_ = nullptr;
};

}  // namespace kelapi
