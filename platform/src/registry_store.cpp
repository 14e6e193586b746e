/*
 * Maps registry keys and values onto two SQLite tables. reg_keys rows link to their parent by id,
 * and reg_values rows belong to a key and are unique per key and name. Paths are split into parts
 * first and then walked one subkey lookup at a time from a starting key. Enumeration orders rows
 * by id, so items come back in creation order. Every method runs on the caller's connection; these
 * methods open no transaction of their own.
 */
#include "registry_store.h"

#include "machine_db.h"

namespace kelc::detail {

namespace {
constexpr size_t kMaxKeyNameLength = 255;
}

// Drops one leading and one trailing backslash. Example: "\Software\Kelc\" gives {"Software",
// "Kelc"}, and an empty path gives no parts, meaning the start key itself. "a\\b" (an empty part)
// or a part over 255 characters gives nullopt.
std::optional<std::vector<std::string_view>> split_key_path(std::string_view path) {
  if (path.starts_with('\\')) path.remove_prefix(1);
  if (path.ends_with('\\')) path.remove_suffix(1);
  std::vector<std::string_view> parts;
  if (path.empty()) return parts;
  for (;;) {
    const size_t cut = path.find('\\');
    const std::string_view part = path.substr(0, cut);
    if (part.empty() || part.size() > kMaxKeyNameLength) return std::nullopt;
    parts.push_back(part);
    if (cut == std::string_view::npos) return parts;
    path.remove_prefix(cut + 1);
  }
}

bool RegistryStore::key_exists(KeyId key) {
  // Used before a walk starts, so a deleted start key is told apart from a missing subkey.
  Statement query(db_, "SELECT 1 FROM reg_keys WHERE id = ?");
  query.bind(1, key);
  return query.step() == SQLITE_ROW;
}

std::optional<KeyId> RegistryStore::find_subkey(KeyId parent, std::string_view name) {
  Statement query(db_, "SELECT id FROM reg_keys WHERE parent = ? AND name = ?");
  query.bind(1, parent).bind_text(2, name);
  if (query.step() != SQLITE_ROW) return std::nullopt;
  return query.column_int(0);
}

std::optional<KeyId> RegistryStore::find_key(KeyId start, std::span<const std::string_view> path) {
  // An empty path returns start itself, provided start still exists.
  if (!key_exists(start)) return std::nullopt;
  KeyId key = start;
  for (std::string_view part : path) {
    auto next = find_subkey(key, part);
    if (!next) return std::nullopt;
    key = *next;
  }
  return key;
}

std::optional<KeyId> RegistryStore::create_key(KeyId start, std::span<const std::string_view> path,
                                               bool& created) {
  created = false;
  if (!key_exists(start)) return std::nullopt;
  KeyId key = start;
  for (std::string_view part : path) {
    if (auto next = find_subkey(key, part)) {
      key = *next;
      // created ends up telling only whether the last part was inserted. Once a part is inserted,
      // every later part is inserted as well, because a new key has no children.
      created = false;
      continue;
    }
    Statement insert(db_, "INSERT INTO reg_keys(parent, name) VALUES(?, ?)");
    insert.bind(1, key).bind_text(2, part);
    if (!insert.run()) return std::nullopt;
    // The new row's id becomes the parent for the next part.
    key = sqlite3_last_insert_rowid(db_);
    created = true;
  }
  return key;
}

bool RegistryStore::has_subkeys(KeyId key) {
  Statement query(db_, "SELECT 1 FROM reg_keys WHERE parent = ? LIMIT 1");
  query.bind(1, key);
  return query.step() == SQLITE_ROW;
}

// Values are removed first so that none is left pointing at a deleted key. Subkeys are not checked
// here; callers refuse or handle them.
bool RegistryStore::delete_key(KeyId key) {
  Statement values(db_, "DELETE FROM reg_values WHERE key = ?");
  values.bind(1, key);
  Statement row(db_, "DELETE FROM reg_keys WHERE id = ?");
  row.bind(1, key);
  return values.run() && row.run();
}

// Deletes children before their parent and stops at the first failure, leaving the rest for the
// caller's transaction to roll back or keep.
bool RegistryStore::delete_tree(KeyId key) {
  for (const auto& [child, name] : subkeys(key)) {
    if (!delete_tree(child)) return false;
  }
  return delete_key(key);
}

namespace {
RegistryValue read_value(Statement& query) {
  return RegistryValue{query.column_text(0), static_cast<DWORD>(query.column_int(1)),
                       query.column_blob(2)};
}
}  // namespace

std::optional<RegistryValue> RegistryStore::value(KeyId key, std::string_view name) {
  Statement query(db_, "SELECT name, type, data FROM reg_values WHERE key = ? AND name = ?");
  query.bind(1, key).bind_text(2, name);
  if (query.step() != SQLITE_ROW) return std::nullopt;
  return read_value(query);
}

// OFFSET counts from zero in id order; an index past the last row gives nullopt.
std::optional<RegistryValue> RegistryStore::value_at(KeyId key, uint32_t index) {
  Statement query(db_,
                  "SELECT name, type, data FROM reg_values WHERE key = ? ORDER BY id "
                  "LIMIT 1 OFFSET ?");
  query.bind(1, key).bind(2, index);
  if (query.step() != SQLITE_ROW) return std::nullopt;
  return read_value(query);
}

std::vector<RegistryValue> RegistryStore::values(KeyId key) {
  Statement query(db_, "SELECT name, type, data FROM reg_values WHERE key = ? ORDER BY id");
  query.bind(1, key);
  std::vector<RegistryValue> result;
  while (query.step() == SQLITE_ROW) result.push_back(read_value(query));
  return result;
}

std::optional<std::string> RegistryStore::subkey_name_at(KeyId key, uint32_t index) {
  Statement query(db_, "SELECT name FROM reg_keys WHERE parent = ? ORDER BY id LIMIT 1 OFFSET ?");
  query.bind(1, key).bind(2, index);
  if (query.step() != SQLITE_ROW) return std::nullopt;
  return query.column_text(0);
}

std::vector<std::pair<KeyId, std::string>> RegistryStore::subkeys(KeyId key) {
  Statement query(db_, "SELECT id, name FROM reg_keys WHERE parent = ? ORDER BY id");
  query.bind(1, key);
  std::vector<std::pair<KeyId, std::string>> result;
  while (query.step() == SQLITE_ROW) result.emplace_back(query.column_int(0), query.column_text(1));
  return result;
}

bool RegistryStore::set_value(KeyId key, std::string_view name, DWORD type,
                              std::span<const uint8_t> data) {
  // The update path keeps the existing row and its id, so a changed value keeps its place in
  // enumeration. The ON CONFLICT target needs a unique constraint on (key, name) in the schema.
  Statement upsert(db_,
                   "INSERT INTO reg_values(key, name, type, data) VALUES(?, ?, ?, ?) "
                   "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, "
                   "data = excluded.data");
  upsert.bind(1, key).bind_text(2, name).bind(3, type).bind_blob(4, data);
  return upsert.run();
}

bool RegistryStore::delete_value(KeyId key, std::string_view name) {
  Statement erase(db_, "DELETE FROM reg_values WHERE key = ? AND name = ?");
  erase.bind(1, key).bind_text(2, name);
  // The changes count turns "no such value" into false even though the DELETE itself succeeded.
  return erase.run() && sqlite3_changes(db_) > 0;
}

}  // namespace kelc::detail
