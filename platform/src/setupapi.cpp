// Device installer enumeration: a device information set is a snapshot of
// the device tree taken by SetupDiGetClassDevsA.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <setupapi.h>

#include "c_boundary.h"
#include "device_tree.h"
#include "handle_values.h"
#include "text.h"

namespace {

using kelc::detail::DeviceNodeRecord;
using kelc::detail::RegistryValue;

struct DeviceSnapshot {
  std::vector<DeviceNodeRecord> nodes;
};

std::mutex set_table_mutex;
std::map<uintptr_t, std::shared_ptr<const DeviceSnapshot>>& set_table() {
  static std::map<uintptr_t, std::shared_ptr<const DeviceSnapshot>> table;
  return table;
}

std::shared_ptr<const DeviceSnapshot> find_set(HDEVINFO handle) {
  std::lock_guard lock(set_table_mutex);
  auto& table = set_table();
  auto it = table.find(reinterpret_cast<uintptr_t>(handle));
  return it == table.end() ? nullptr : it->second;
}

std::string guid_text(const GUID& guid) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

std::string_view string_value(const RegistryValue* value) {
  if (value == nullptr) return {};
  std::string_view text(reinterpret_cast<const char*>(value->data.data()), value->data.size());
  return text.substr(0, text.find('\0'));
}

GUID parse_guid(std::string_view text) {
  GUID guid{};
  unsigned parts[11] = {};
  const std::string copy(text);
  if (std::sscanf(copy.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &parts[0], &parts[1],
                  &parts[2], &parts[3], &parts[4], &parts[5], &parts[6], &parts[7], &parts[8],
                  &parts[9], &parts[10]) == 11) {
    guid.Data1 = parts[0];
    guid.Data2 = static_cast<uint16_t>(parts[1]);
    guid.Data3 = static_cast<uint16_t>(parts[2]);
    for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<uint8_t>(parts[3 + i]);
  }
  return guid;
}

const char* property_value_name(DWORD property) {
  switch (property) {
    case SPDRP_DEVICEDESC: return "DeviceDesc";
    case SPDRP_HARDWAREID: return "HardwareID";
    case SPDRP_COMPATIBLEIDS: return "CompatibleIDs";
    case SPDRP_SERVICE: return "Service";
    case SPDRP_CLASS: return "Class";
    case SPDRP_CLASSGUID: return "ClassGUID";
    case SPDRP_DRIVER: return "Driver";
    case SPDRP_MFG: return "Mfg";
    case SPDRP_FRIENDLYNAME: return "FriendlyName";
    default: return nullptr;
  }
}

// Strings come back terminated however they were stored, so a caller
// scanning them never runs past the data.
std::vector<uint8_t> terminated(const RegistryValue& value) {
  std::vector<uint8_t> data = value.data;
  if (value.type == REG_MULTI_SZ) {
    if (data.empty() || data.back() != 0) data.push_back(0);
    if (data.size() < 2 || data[data.size() - 2] != 0) data.push_back(0);
  } else if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
    if (data.empty() || data.back() != 0) data.push_back(0);
  }
  return data;
}

bool wanted(const DeviceNodeRecord& node, const GUID* class_guid, std::string_view enumerator,
            DWORD flags) {
  if ((flags & DIGCF_PRESENT) != 0 && !node.present()) return false;
  if ((flags & DIGCF_ALLCLASSES) == 0 &&
      !kelc::detail::iequals(string_value(node.find("ClassGUID")), guid_text(*class_guid))) {
    return false;
  }
  if (!enumerator.empty() &&
      !kelc::detail::iequals(node.instance_id.substr(0, node.instance_id.find('\\')), enumerator)) {
    return false;
  }
  return true;
}

// The node a SP_DEVINFO_DATA filled by SetupDiEnumDeviceInfo refers to.
const DeviceNodeRecord* node_of(const DeviceSnapshot& set, const SP_DEVINFO_DATA& data) {
  if (data.Reserved == 0 || data.Reserved > set.nodes.size()) return nullptr;
  const DeviceNodeRecord& node = set.nodes[data.Reserved - 1];
  return static_cast<DWORD>(node.key) == data.DevInst ? &node : nullptr;
}

}  // namespace

extern "C" {

KELC_HOST_API HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* ClassGuid, LPCSTR Enumerator, HWND,
                                                   DWORD Flags) {
  return kelc::detail::guarded<HDEVINFO>(INVALID_HANDLE_VALUE, [&]() -> HDEVINFO {
    if ((Flags & DIGCF_DEVICEINTERFACE) != 0) {
      SetLastError(ERROR_NOT_SUPPORTED);  // no device interfaces on this host
      return INVALID_HANDLE_VALUE;
    }
    if ((Flags & DIGCF_ALLCLASSES) == 0 && ClassGuid == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
    auto nodes = kelc::detail::read_device_nodes();
    if (!nodes) {
      SetLastError(ERROR_GEN_FAILURE);
      return INVALID_HANDLE_VALUE;
    }
    auto set = std::make_shared<DeviceSnapshot>();
    const std::string_view enumerator = Enumerator == nullptr ? "" : Enumerator;
    for (DeviceNodeRecord& node : *nodes) {
      if (wanted(node, ClassGuid, enumerator, Flags)) set->nodes.push_back(std::move(node));
    }
    const uintptr_t value = kelc::detail::next_handle_value();
    std::lock_guard lock(set_table_mutex);
    set_table().emplace(value, std::move(set));
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HDEVINFO>(value);
  });
}

KELC_HOST_API BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex,
                                                PSP_DEVINFO_DATA DeviceInfoData) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    auto set = find_set(DeviceInfoSet);
    if (!set) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (DeviceInfoData == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
      SetLastError(ERROR_INVALID_USER_BUFFER);
      return FALSE;
    }
    if (MemberIndex >= set->nodes.size()) {
      SetLastError(ERROR_NO_MORE_ITEMS);
      return FALSE;
    }
    const DeviceNodeRecord& node = set->nodes[MemberIndex];
    DeviceInfoData->ClassGuid = parse_guid(string_value(node.find("ClassGUID")));
    DeviceInfoData->DevInst = static_cast<DWORD>(node.key);
    DeviceInfoData->Reserved = MemberIndex + 1;
    return TRUE;
  });
}

KELC_HOST_API BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet,
                                                            PSP_DEVINFO_DATA DeviceInfoData,
                                                            DWORD Property,
                                                            PDWORD PropertyRegDataType,
                                                            PBYTE PropertyBuffer,
                                                            DWORD PropertyBufferSize,
                                                            PDWORD RequiredSize) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    auto set = find_set(DeviceInfoSet);
    if (!set) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (DeviceInfoData == nullptr || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
      SetLastError(ERROR_INVALID_USER_BUFFER);
      return FALSE;
    }
    const DeviceNodeRecord* node = node_of(*set, *DeviceInfoData);
    const char* name = property_value_name(Property);
    if (node == nullptr || name == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const RegistryValue* value = node->find(name);
    if (value == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    const std::vector<uint8_t> data = terminated(*value);
    const auto size = static_cast<DWORD>(data.size());
    if (PropertyRegDataType != nullptr) *PropertyRegDataType = value->type;
    if (RequiredSize != nullptr) *RequiredSize = size;
    if (PropertyBuffer == nullptr || PropertyBufferSize < size) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    std::memcpy(PropertyBuffer, data.data(), data.size());
    return TRUE;
  });
}

KELC_HOST_API BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    std::lock_guard lock(set_table_mutex);
    auto& table = set_table();
    auto it = table.find(reinterpret_cast<uintptr_t>(DeviceInfoSet));
    if (it == table.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    table.erase(it);
    return TRUE;
  });
}

}  // extern "C"
