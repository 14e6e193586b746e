// Device information sets: the nodes a SetupDiGetClassDevsA snapshot found
// and the elements SetupDiCreateDeviceInfoA added, in a process-wide handle
// table. An SP_DEVINFO_DATA names an element by its position (Reserved) and
// its DevInst.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <setupapi.h>

#include "registry_store.h"

namespace kelc::detail {

struct DeviceInfoElement {
  std::string instance_id;
  DWORD dev_inst = 0;
  GUID class_guid{};
  bool registered = false;  // in the device tree
  bool removed = false;     // taken out by DIF_REMOVE
  std::vector<RegistryValue> values;  // the node's values as the set knows them

  const RegistryValue* find(std::string_view name) const;
  void set(std::string_view name, DWORD type, std::vector<uint8_t> data);
  void erase(std::string_view name);
  std::string string(std::string_view name) const;  // "" when missing
};

struct DeviceInfoSet {
  std::optional<GUID> class_guid;
  std::vector<DeviceInfoElement> elements;
};

HDEVINFO add_device_info_set(DeviceInfoSet set);
bool remove_device_info_set(HDEVINFO handle);
// Runs body(set) under the set's lock; false (ERROR_INVALID_HANDLE) when
// there is no such set.
bool with_device_info_set(HDEVINFO handle, const std::function<void(DeviceInfoSet&)>& body);

// The element a caller's SP_DEVINFO_DATA refers to; sets the last error and
// returns null when it refers to none.
DeviceInfoElement* element_of(DeviceInfoSet& set, const SP_DEVINFO_DATA* data);
void describe_element(const DeviceInfoElement& element, size_t index, SP_DEVINFO_DATA& data);
DWORD next_new_dev_inst();

std::vector<uint8_t> string_data(std::string_view text);
std::vector<uint8_t> dword_data(DWORD value);
std::string_view string_of(const RegistryValue* value);

}  // namespace kelc::detail
