// Publishing device nodes for the managers and the emulator.
#include "device_tree.h"

#include <kelc/host.h>

#include <cstring>

#include "machine_db.h"
#include "text.h"

namespace kelc {

namespace {

using detail::DbSession;
using detail::KeyId;
using detail::RegistryStore;
using detail::WriteTransaction;

constexpr std::string_view kEnumPath = "SYSTEM\\CurrentControlSet\\Enum";
// Ids map to exactly three keys below Enum, for example ROOT, MOUSE and 0000.
constexpr size_t kInstanceIdParts = 3;  // enumerator, device, instance

// The key path of a node, or nullopt for an id that is not three parts.
std::optional<std::vector<std::string_view>> node_key_path(std::string_view instance_id) {
  auto instance = detail::split_key_path(instance_id);
  if (!instance || instance->size() != kInstanceIdParts || instance_id.starts_with('\\') ||
      instance_id.ends_with('\\')) {
    return std::nullopt;
  }
  auto path = detail::split_key_path(kEnumPath);
  // Appends the id's parts after the Enum path's parts, giving one key path from the local machine
  // root down to the instance key.
  path->insert(path->end(), instance->begin(), instance->end());
  return path;
}

// Builds REG_MULTI_SZ data: {"A","BC"} becomes A,0,B,C,0,0. An empty list would give a lone 0, but
// publish_device_node deletes the value in that case instead.
std::vector<uint8_t> multi_string(const std::vector<std::string>& strings) {
  std::vector<uint8_t> data;
  for (const std::string& text : strings) {
    data.insert(data.end(), text.begin(), text.end());
    data.push_back(0);
  }
  data.push_back(0);
  return data;
}

std::vector<uint8_t> string_data(std::string_view text) {
  std::vector<uint8_t> data(text.begin(), text.end());
  data.push_back(0);
  return data;
}

// Copies the four bytes of the value in the machine's own byte order.
std::vector<uint8_t> dword_data(DWORD value) {
  std::vector<uint8_t> data(sizeof value);
  std::memcpy(data.data(), &value, sizeof value);
  return data;
}

// Sets a value, or removes it when the node has nothing to say.
bool put(RegistryStore& store, KeyId key, std::string_view name, DWORD type,
         const std::vector<uint8_t>& data, bool keep) {
  if (keep) return store.set_value(key, name, type, data);
  // The delete's outcome does not stop the chain: put still returns true so the remaining values
  // get written.
  store.delete_value(key, name);
  return true;
}

bool set_present(RegistryStore& store, KeyId key, bool present) {
  return store.set_value(key, "Present", REG_DWORD, dword_data(present ? 1 : 0));
}

}  // namespace

bool publish_device_node(const DeviceNode& node) {
  for (const std::string& id : node.hardware_ids) {
    if (id.empty() || id.find('\0') != std::string::npos) return false;  // would cut the list
  }
  // All ids are checked before any session is opened, so a bad node leaves the registry unchanged.
  auto path = node_key_path(node.instance_id);
  if (!path) return false;
  DbSession session;
  if (!session.ok()) return false;
  WriteTransaction transaction(session.db());
  if (!transaction.ok()) return false;
  RegistryStore store(session.db());
  bool created = false;
  // Creates the node key when it is missing and opens it when it exists, so publishing again
  // updates the same node.
  auto key = store.create_key(detail::kLocalMachineKey, *path, created);
  // Values other installers keep on the node (driver key, description) stay.
  return key &&
         put(store, *key, "HardwareID", REG_MULTI_SZ, multi_string(node.hardware_ids),
             !node.hardware_ids.empty()) &&
         put(store, *key, "Service", REG_SZ, string_data(node.service), !node.service.empty()) &&
         put(store, *key, "Class", REG_SZ, string_data(node.class_name),
             !node.class_name.empty()) &&
         set_present(store, *key, node.present) && transaction.commit();
}

// Only flips Present on a node that already exists; find_key does not create one, so an unknown id
// returns false.
bool set_device_present(std::string_view instance_id, bool present) {
  auto path = node_key_path(instance_id);
  if (!path) return false;
  DbSession session;
  if (!session.ok()) return false;
  WriteTransaction transaction(session.db());
  if (!transaction.ok()) return false;
  RegistryStore store(session.db());
  auto key = store.find_key(detail::kLocalMachineKey, *path);
  return key && set_present(store, *key, present) && transaction.commit();
}

bool remove_device_node(std::string_view instance_id) {
  auto path = node_key_path(instance_id);
  if (!path) return false;
  DbSession session;
  if (!session.ok()) return false;
  WriteTransaction transaction(session.db());
  if (!transaction.ok()) return false;
  RegistryStore store(session.db());
  auto key = store.find_key(detail::kLocalMachineKey, *path);
  // delete_tree removes the instance key together with any subkeys; nothing is removed unless the
  // commit succeeds.
  return key && store.delete_tree(*key) && transaction.commit();
}

}  // namespace kelc

namespace kelc::detail {

// Value names compare case-insensitively, and the first match wins.
const RegistryValue* DeviceNodeRecord::find(std::string_view name) const {
  for (const RegistryValue& value : values) {
    if (iequals(value.name, name)) return &value;
  }
  return nullptr;
}

bool DeviceNodeRecord::present() const {
  const RegistryValue* flag = find("Present");
  if (flag == nullptr) return true;
  uint32_t value = 0;
  // Reads at most four bytes and leaves the rest zero, so an empty Present value counts as 0 (not
  // present) and only the first four bytes of longer data count.
  std::memcpy(&value, flag->data.data(), std::min(flag->data.size(), sizeof value));
  return value != 0;
}

std::optional<std::vector<DeviceNodeRecord>> read_device_nodes() {
  DbSession session;
  if (!session.ok()) return std::nullopt;
  // The snapshot keeps the three-level walk from seeing a writer's half-finished change.
  ReadTransaction snapshot(session.db());
  RegistryStore store(session.db());
  std::vector<DeviceNodeRecord> nodes;
  auto enum_path = split_key_path(kEnumPath);
  auto enum_key = store.find_key(kLocalMachineKey, *enum_path);
  // A missing Enum key means no nodes yet, not a read failure, so the result is an empty list
  // rather than nullopt.
  if (!enum_key) return nodes;
  for (const auto& [enumerator, enumerator_name] : store.subkeys(*enum_key)) {
    for (const auto& [device, device_name] : store.subkeys(enumerator)) {
      // Only keys exactly three levels below Enum become nodes, with an id such as
      // "ROOT\MOUSE\0000" joined from the three key names.
      for (const auto& [instance, instance_name] : store.subkeys(device)) {
        nodes.push_back(DeviceNodeRecord{
            instance, enumerator_name + '\\' + device_name + '\\' + instance_name,
            store.values(instance)});
      }
    }
  }
  return nodes;
}

}  // namespace kelc::detail
