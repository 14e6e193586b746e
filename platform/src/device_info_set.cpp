/*
 * Keeps each device information set in a process-wide map under a numeric handle, and pairs each
 * set with its own mutex. It also offers helpers that read and edit an element's registry values
 * by name, ignoring case. with_device_info_set copies the shared pointer under the table lock and
 * then runs the body under the set's lock alone, so a removal during the call leaves the set alive
 * until the body returns. describe_element stores the position plus one in Reserved, and
 * element_of checks that value and the DevInst against the set.
 */
#include "device_info_set.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "handle_values.h"
#include "text.h"

namespace kelc::detail {

namespace {

struct LockedSet {
  std::mutex mutex;
  DeviceInfoSet set;
};

std::mutex table_mutex;
std::map<uintptr_t, std::shared_ptr<LockedSet>>& set_table() {
  static std::map<uintptr_t, std::shared_ptr<LockedSet>> table;
  return table;
}

}  // namespace

const RegistryValue* DeviceInfoElement::find(std::string_view name) const {
  for (const RegistryValue& value : values) {
    if (iequals(value.name, name)) return &value;
  }
  return nullptr;
}

// Replaces the type and data of the first value whose name matches, ignoring case, and keeps that
// value's stored spelling. Only a new name is appended.
void DeviceInfoElement::set(std::string_view name, DWORD type, std::vector<uint8_t> data) {
  for (RegistryValue& value : values) {
    if (iequals(value.name, name)) {
      value.type = type;
      value.data = std::move(data);
      return;
    }
  }
  values.push_back({std::string(name), type, std::move(data)});
}

void DeviceInfoElement::erase(std::string_view name) {
  std::erase_if(values, [&](const RegistryValue& value) { return iequals(value.name, name); });
}

std::string DeviceInfoElement::string(std::string_view name) const {
  return std::string(string_of(find(name)));
}

HDEVINFO add_device_info_set(DeviceInfoSet set) {
  auto locked = std::make_shared<LockedSet>();
  locked->set = std::move(set);
  const uintptr_t value = next_handle_value();
  std::lock_guard lock(table_mutex);
  set_table().emplace(value, std::move(locked));
  return reinterpret_cast<HDEVINFO>(value);
}

bool remove_device_info_set(HDEVINFO handle) {
  std::lock_guard lock(table_mutex);
  return set_table().erase(reinterpret_cast<uintptr_t>(handle)) == 1;
}

bool with_device_info_set(HDEVINFO handle, const std::function<void(DeviceInfoSet&)>& body) {
  std::shared_ptr<LockedSet> locked;
  {
    std::lock_guard lock(table_mutex);
    auto it = set_table().find(reinterpret_cast<uintptr_t>(handle));
    if (it != set_table().end()) locked = it->second;
  }
  if (!locked) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  std::lock_guard lock(locked->mutex);
  body(locked->set);
  return true;
}

DeviceInfoElement* element_of(DeviceInfoSet& set, const SP_DEVINFO_DATA* data) {
  if (data == nullptr || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return nullptr;
  }
  // Reserved is the index plus one, so 0 is rejected. For example, Reserved 3 needs at least three
  // elements, and the third one's DevInst must equal the data's DevInst.
  if (data->Reserved == 0 || data->Reserved > set.elements.size() ||
      set.elements[data->Reserved - 1].dev_inst != data->DevInst) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DeviceInfoElement& element = set.elements[data->Reserved - 1];
  if (element.removed) {
    SetLastError(ERROR_NO_SUCH_DEVINST);
    return nullptr;
  }
  return &element;
}

void describe_element(const DeviceInfoElement& element, size_t index, SP_DEVINFO_DATA& data) {
  data.ClassGuid = element.class_guid;
  data.DevInst = element.dev_inst;
  data.Reserved = index + 1;
}

DWORD next_new_dev_inst() {
  // Above any registry key id a machine reaches, so never one of a node.
  static std::atomic<DWORD> next{0x40000000u};
  return next.fetch_add(1, std::memory_order_relaxed);
}

std::vector<uint8_t> string_data(std::string_view text) {
  std::vector<uint8_t> data(text.begin(), text.end());
  // The terminating zero makes the data match the layout of a REG_SZ value; string_of cuts at it
  // again.
  data.push_back(0);
  return data;
}

std::vector<uint8_t> dword_data(DWORD value) {
  std::vector<uint8_t> data(sizeof value);
  std::memcpy(data.data(), &value, sizeof value);
  return data;
}

std::string_view string_of(const RegistryValue* value) {
  if (value == nullptr) return {};
  std::string_view text(reinterpret_cast<const char*>(value->data.data()), value->data.size());
  // Cuts at the first zero byte, so data with no terminator is read whole. A missing value reads
  // as empty.
  return text.substr(0, text.find('\0'));
}

}  // namespace kelc::detail
