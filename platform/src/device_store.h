// Device nodes, their driver keys and the services bound to them, as the
// device installer changes them in the registry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry_edit.h"
#include "registry_store.h"

namespace kelc::detail {

inline constexpr std::string_view kEnumKeyPath = "SYSTEM\\CurrentControlSet\\Enum";
inline constexpr std::string_view kServicesKeyPath = "SYSTEM\\CurrentControlSet\\Services";

// "ROOT\MOUSE\0000" -> "SYSTEM\CurrentControlSet\Enum\ROOT\MOUSE\0000";
// nullopt unless the id has three non-empty parts.
std::optional<std::string> node_key_path(std::string_view instance_id);

// ROOT\<NAME>\NNNN with the lowest number neither in the tree nor in `taken`.
std::optional<std::string> generated_instance_id(std::string_view name,
                                                 const std::vector<std::string>& taken);

// Writes a new node with the values; ERROR_DEVINST_ALREADY_EXISTS when the
// id is taken.
DWORD register_device_node(std::string_view instance_id, const std::vector<RegistryValue>& values);

// Sets (or, with no data, deletes) one value of a registered node.
DWORD set_device_node_value(std::string_view instance_id, std::string_view name, DWORD type,
                            const std::optional<std::vector<uint8_t>>& data);

// Deletes a node and its driver key; *service receives the service the
// node was bound to. ERROR_NO_SUCH_DEVINST when the node is gone.
DWORD remove_device_node_and_driver(std::string_view instance_id, std::string* service);

// Whether a present node is still bound to the service.
bool service_has_present_devices(std::string_view service);

// The driver key path of a node's "Driver" value ("{guid}\0000").
std::string driver_key_path(std::string_view driver);

// A free "NNNN" under Control\Class\{guid} inside an edit.
std::optional<std::string> free_driver_key_name(RegistryEdit& edit, std::string_view class_path);

}  // namespace kelc::detail
