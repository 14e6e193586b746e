// The device tree in the registry: one key per device node under
// HKLM\SYSTEM\CurrentControlSet\Enum\<enumerator>\<device>\<instance>.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry_store.h"

namespace kelc::detail {

struct DeviceNodeRecord {
  KeyId key = 0;
  std::string instance_id;
  std::vector<RegistryValue> values;

  const RegistryValue* find(std::string_view name) const;
  // A node without a Present value counts as present.
  bool present() const;
};

// Every node, read in one consistent snapshot; nullopt when the registry
// cannot be read.
std::optional<std::vector<DeviceNodeRecord>> read_device_nodes();

}  // namespace kelc::detail
