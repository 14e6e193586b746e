/*
 * Wraps one HKEY_LOCAL_MACHINE key that is opened at construction and closed at destruction. A
 * failed open leaves key_ null, and each accessor then returns false or nothing without calling
 * the registry. Reads check the stored type, and for DWORDs the size too, so a value of another
 * kind reads as missing.
 */
#include "registry_key.h"

#include <cstring>

namespace kelapi {

RegistryKey::RegistryKey(const char* path) {
  // Resetting key_ to null on failure matters because the destructor and every accessor test key_
  // alone to know whether a handle exists.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key_) != ERROR_SUCCESS) key_ = nullptr;
}

RegistryKey::~RegistryKey() {
  if (key_ != nullptr) RegCloseKey(key_);
}

std::optional<DWORD> RegistryKey::read_dword(const char* name) const {
  if (key_ == nullptr) return std::nullopt;
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value) {
    return std::nullopt;
  }
  return value;
}

bool RegistryKey::write_dword(const char* name, DWORD value) const {
  return key_ != nullptr && RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                           sizeof value) == ERROR_SUCCESS;
}

bool RegistryKey::read_text(const char* name, std::span<char> buffer) const {
  if (key_ == nullptr || buffer.empty()) return false;
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(buffer.size());
  // A value longer than the buffer fails here, because the call reports more data. buffer[0] is
  // then cleared so the caller still sees a terminated, empty text.
  if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    buffer[0] = '\0';
    return false;
  }
  // Data stored without its terminator fits only with room for one.
  const size_t length = ::strnlen(buffer.data(), size);
  // With an 8-byte buffer, stored "ABCDEFGH" with no terminator gives size 8 and length 8, which
  // is rejected. Stored "ABC" with its terminator gives length 3, and buffer[3] is set.
  if (length >= buffer.size()) {
    buffer[0] = '\0';
    return false;
  }
  buffer[length] = '\0';
  return true;
}

bool RegistryKey::write_text(const char* name, const char* text) const {
  return key_ != nullptr && text != nullptr &&
         RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>(std::strlen(text) + 1)) == ERROR_SUCCESS;
}

bool RegistryKey::delete_value(const char* name) const {
  return key_ != nullptr && RegDeleteValueA(key_, name) == ERROR_SUCCESS;
}

}  // namespace kelapi
