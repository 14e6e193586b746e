// Registry keys and values in the machine database. Keys are rows with a
// parent; names of keys and values compare without regard to case and keep
// the spelling they were created with. Values and subkeys enumerate in the
// order they were created.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

namespace kelc::detail {

using KeyId = int64_t;

inline constexpr KeyId kClassesRootKey = 1;
inline constexpr KeyId kCurrentUserKey = 2;
inline constexpr KeyId kLocalMachineKey = 3;

struct RegistryValue {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
};

// Splits "A\B\C" into its parts; one leading and one trailing backslash are
// tolerated. nullopt for an empty part in the middle or a part too long.
std::optional<std::vector<std::string_view>> split_key_path(std::string_view path);

class RegistryStore {
 public:
  explicit RegistryStore(sqlite3* db) : db_(db) {}

  bool key_exists(KeyId key);
  std::optional<KeyId> find_subkey(KeyId parent, std::string_view name);
  std::optional<KeyId> find_key(KeyId start, std::span<const std::string_view> path);
  // Creates the missing keys along path (inside the caller's transaction).
  // created tells whether the last key is new.
  std::optional<KeyId> create_key(KeyId start, std::span<const std::string_view> path,
                                  bool& created);
  bool has_subkeys(KeyId key);
  // Deletes a key without subkeys, and its values.
  bool delete_key(KeyId key);
  // Deletes a key with all its subkeys and values.
  bool delete_tree(KeyId key);

  std::optional<RegistryValue> value(KeyId key, std::string_view name);
  std::optional<RegistryValue> value_at(KeyId key, uint32_t index);
  std::vector<RegistryValue> values(KeyId key);
  std::optional<std::string> subkey_name_at(KeyId key, uint32_t index);
  // Subkeys in creation order: id and name.
  std::vector<std::pair<KeyId, std::string>> subkeys(KeyId key);
  // An existing value keeps its place in the order and its spelling.
  bool set_value(KeyId key, std::string_view name, DWORD type, std::span<const uint8_t> data);
  // false when there was no such value.
  bool delete_value(KeyId key, std::string_view name);

 private:
  sqlite3* db_;
};

}  // namespace kelc::detail
