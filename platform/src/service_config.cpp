/*
 * Reads and writes service entries as keys under the services path of the machine registry. Reads
 * open a DbSession and hold a ReadTransaction, so every lookup sees one snapshot, then turn the
 * key's values into a ServiceConfig. The lookup helpers take the first value whose name matches
 * ignoring case and whose type fits, and fall back to empty or zero. Writes go through the
 * caller's RegistryEdit, so they take effect together with the rest of that edit.
 */
#include "service_config.h"

#include <cstring>

#include "device_info_set.h"
#include "device_store.h"
#include "text.h"

namespace kelc::detail {

namespace {

constexpr size_t kMaxServiceName = 256;

// A value with the right name but another type is skipped, so a later match with a string type can
// still be found.
std::string text_of(const std::vector<RegistryValue>& values, std::string_view name) {
  for (const RegistryValue& value : values) {
    if (iequals(value.name, name) && (value.type == REG_SZ || value.type == REG_EXPAND_SZ)) {
      return std::string(string_of(&value));
    }
  }
  return {};
}

// Only data of exactly four bytes counts; a REG_DWORD of any other length reads as 0.
DWORD dword_of(const std::vector<RegistryValue>& values, std::string_view name) {
  for (const RegistryValue& value : values) {
    if (iequals(value.name, name) && value.type == REG_DWORD && value.data.size() == 4) {
      DWORD number = 0;
      std::memcpy(&number, value.data.data(), sizeof number);
      return number;
    }
  }
  return 0;
}

// Splits the data at NULs and drops empty items, so "a\0b\0\0" gives "a" and "b"; the value's type
// is not checked. Each item gets prefix, which is "+" for groups.
std::vector<std::string> strings_of(const std::vector<RegistryValue>& values, std::string_view name,
                                    std::string_view prefix) {
  std::vector<std::string> list;
  for (const RegistryValue& value : values) {
    if (!iequals(value.name, name)) continue;
    std::string_view rest(reinterpret_cast<const char*>(value.data.data()), value.data.size());
    while (!rest.empty()) {
      const size_t cut = rest.find('\0');
      const std::string_view item = rest.substr(0, cut);
      if (!item.empty()) list.push_back(std::string(prefix) + std::string(item));
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
  return list;
}

ServiceConfig config_from(std::string name, const std::vector<RegistryValue>& values) {
  ServiceConfig config;
  config.name = std::move(name);
  config.type = dword_of(values, "Type");
  config.start = dword_of(values, "Start");
  config.error_control = dword_of(values, "ErrorControl");
  config.image_path = text_of(values, "ImagePath");
  config.group = text_of(values, "Group");
  config.display_name = text_of(values, "DisplayName");
  config.object_name = text_of(values, "ObjectName");
  config.dependencies = strings_of(values, "DependOnService", "");
  for (std::string& group : strings_of(values, "DependOnGroup", "+")) {
    config.dependencies.push_back(std::move(group));
  }
  config.tag = dword_of(values, "Tag");
  return config;
}

}  // namespace

bool valid_service_name(std::string_view name) {
  return !name.empty() && name.size() <= kMaxServiceName &&
         name.find_first_of("\\/") == std::string_view::npos && name != "." && name != "..";
}

std::optional<ServiceConfig> read_service_config(std::string_view name, DWORD* error) {
  if (!valid_service_name(name)) {
    *error = ERROR_INVALID_NAME;
    return std::nullopt;
  }
  DbSession session;
  if (!session.ok()) {
    *error = ERROR_GEN_FAILURE;
    return std::nullopt;
  }
  ReadTransaction snapshot(session.db());
  RegistryStore store(session.db());
  // A name that split_key_path rejects, such as one with a part too long, is reported as a missing
  // service.
  const std::string key_path = std::string(kServicesKeyPath) + '\\' + std::string(name);
  auto path = split_key_path(key_path);
  const auto key = path ? store.find_key(kLocalMachineKey, *path) : std::nullopt;
  if (!key) {
    *error = ERROR_SERVICE_DOES_NOT_EXIST;
    return std::nullopt;
  }
  // The entry's own spelling of the name.
  auto services = split_key_path(kServicesKeyPath);
  const auto parent = store.find_key(kLocalMachineKey, *services);
  std::string spelled(name);
  if (parent) {
    for (auto& [id, subkey] : store.subkeys(*parent)) {
      if (id == *key) spelled = subkey;
    }
  }
  return config_from(std::move(spelled), store.values(*key));
}

std::vector<ServiceConfig> read_all_service_configs() {
  std::vector<ServiceConfig> configs;
  DbSession session;
  if (!session.ok()) return configs;
  ReadTransaction snapshot(session.db());
  RegistryStore store(session.db());
  auto services = split_key_path(kServicesKeyPath);
  const auto parent = store.find_key(kLocalMachineKey, *services);
  if (!parent) return configs;
  // Subkeys whose names valid_service_name rejects are left out of the list.
  for (auto& [id, name] : store.subkeys(*parent)) {
    if (valid_service_name(name)) configs.push_back(config_from(name, store.values(id)));
  }
  return configs;
}

// Type, Start, ErrorControl and ImagePath, the last as REG_EXPAND_SZ, are always written.
// DisplayName and Group are written only when non-empty, so empty ones leave any stored values in
// place; object_name, dependencies and tag are not written.
bool write_service_config(RegistryEdit& edit, const ServiceConfig& config) {
  if (!valid_service_name(config.name)) return false;
  const auto key = edit.create(std::string(kServicesKeyPath) + '\\' + config.name);
  if (!key) return false;
  bool ok = edit.set_dword(*key, "Type", config.type) && edit.set_dword(*key, "Start", config.start) &&
            edit.set_dword(*key, "ErrorControl", config.error_control) &&
            edit.set_string(*key, "ImagePath", config.image_path, REG_EXPAND_SZ);
  if (ok && !config.display_name.empty()) ok = edit.set_string(*key, "DisplayName", config.display_name);
  if (ok && !config.group.empty()) ok = edit.set_string(*key, "Group", config.group);
  return ok;
}

std::string image_windows_path(std::string_view image_path) {
  if (image_path.size() >= 12 && iequals(image_path.substr(0, 12), "\\SystemRoot\\")) {
    return "C:\\WINDOWS\\" + std::string(image_path.substr(12));
  }
  if (image_path.size() >= 13 && iequals(image_path.substr(0, 13), "%SystemRoot%\\")) {
    return "C:\\WINDOWS\\" + std::string(image_path.substr(13));
  }
  if (image_path.starts_with("\\??\\")) return std::string(image_path.substr(4));
  if (image_path.size() >= 2 && image_path[1] == ':') return std::string(image_path);
  return "C:\\WINDOWS\\" + std::string(image_path);
}

}  // namespace kelc::detail
