/*
 * Reads and writes HKEY_LOCAL_MACHINE through one RegistryEdit. Each path is split and resolved
 * from the machine hive, and value access goes through the store bound to the edit's session. That
 * session's open transaction covers all these calls, so nothing lands until the owner calls
 * commit. Reads check the stored type and size and return nullopt on a mismatch.
 */
#include "registry_edit.h"

#include <cstring>

#include "device_info_set.h"

namespace kelc::detail {

std::optional<KeyId> RegistryEdit::find(std::string_view path) {
  auto parts = split_key_path(path);
  if (!parts) return std::nullopt;
  // Does not create anything: a missing key, or a malformed path, gives nullopt.
  return store_.find_key(kLocalMachineKey, *parts);
}

std::optional<KeyId> RegistryEdit::create(std::string_view path) {
  auto parts = split_key_path(path);
  if (!parts) return std::nullopt;
  bool created = false;
  // Whether the key was new is discarded; callers get only the id.
  return store_.create_key(kLocalMachineKey, *parts, created);
}

std::optional<std::string> RegistryEdit::string_value(KeyId key, std::string_view name) {
  auto value = store_.value(key, name);
  // Both plain and expandable strings are accepted; any other type gives nullopt.
  if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return std::nullopt;
  return std::string(string_of(&*value));
}

std::optional<DWORD> RegistryEdit::dword_value(KeyId key, std::string_view name) {
  auto value = store_.value(key, name);
  // Only a REG_DWORD of exactly four bytes is read; a wrong type or size gives nullopt rather than
  // a partial number.
  if (!value || value->type != REG_DWORD || value->data.size() != sizeof(DWORD)) return std::nullopt;
  DWORD number = 0;
  std::memcpy(&number, value->data.data(), sizeof number);
  return number;
}

bool RegistryEdit::set_string(KeyId key, std::string_view name, std::string_view text, DWORD type) {
  return store_.set_value(key, name, type, string_data(text));
}

bool RegistryEdit::set_dword(KeyId key, std::string_view name, DWORD value) {
  return store_.set_value(key, name, REG_DWORD, dword_data(value));
}

}  // namespace kelc::detail
