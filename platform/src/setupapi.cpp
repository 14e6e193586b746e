// Device installer enumeration: a device information set made by
// SetupDiGetClassDevsA is a snapshot of the device tree.
#include <cstring>

#include <setupapi.h>

#include "c_boundary.h"
#include "device_info_set.h"
#include "device_tree.h"
#include "guid_text.h"
#include "text.h"

namespace {

using kelc::detail::DeviceInfoElement;
using kelc::detail::DeviceInfoSet;
using kelc::detail::DeviceNodeRecord;
using kelc::detail::RegistryValue;

// Maps SPDRP codes to the value names stored on a device node; any other code gives nullptr, which
// the property call reports as ERROR_INVALID_PARAMETER.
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
    // A multi-string must end in two NULs. For example, "A\0B" (3 bytes) becomes "A\0B\0\0", "A\0"
    // becomes "A\0\0", and empty data becomes "\0\0".
    if (data.empty() || data.back() != 0) data.push_back(0);
    if (data.size() < 2 || data[data.size() - 2] != 0) data.push_back(0);
  } else if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
    if (data.empty() || data.back() != 0) data.push_back(0);
  }
  return data;
}

// A node passes when it is present (if DIGCF_PRESENT is set), when its class matches (unless
// DIGCF_ALLCLASSES is set), and when its enumerator matches. The enumerator is the instance id
// before the first backslash, compared ignoring case. For example, "PCI\VEN_1" passes for
// enumerator "pci".
bool wanted(const DeviceNodeRecord& node, const GUID* class_guid, std::string_view enumerator,
            DWORD flags) {
  if ((flags & DIGCF_PRESENT) != 0 && !node.present()) return false;
  if ((flags & DIGCF_ALLCLASSES) == 0) {
    const auto node_class = kelc::detail::parse_guid(kelc::detail::string_of(node.find("ClassGUID")));
    // A node with no parseable ClassGUID is left out whenever the class filter applies.
    if (!node_class || !kelc::detail::same_guid(*node_class, *class_guid)) return false;
  }
  if (!enumerator.empty() &&
      !kelc::detail::iequals(node.instance_id.substr(0, node.instance_id.find('\\')), enumerator)) {
    return false;
  }
  return true;
}

// Moves the id and values out of the node, leaving it emptied; each wanted node is converted only
// once.
DeviceInfoElement element_from(DeviceNodeRecord& node) {
  DeviceInfoElement element;
  element.instance_id = std::move(node.instance_id);
  // The element's dev_inst is the node key narrowed to a DWORD.
  element.dev_inst = static_cast<DWORD>(node.key);
  element.class_guid =
      kelc::detail::parse_guid(kelc::detail::string_of(node.find("ClassGUID"))).value_or(GUID{});
  element.registered = true;
  element.values = std::move(node.values);
  return element;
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
    // ClassGuid is required unless DIGCF_ALLCLASSES is set, and wanted dereferences it only in
    // that case.
    if ((Flags & DIGCF_ALLCLASSES) == 0 && ClassGuid == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
    auto nodes = kelc::detail::read_device_nodes();
    if (!nodes) {
      SetLastError(ERROR_GEN_FAILURE);
      return INVALID_HANDLE_VALUE;
    }
    DeviceInfoSet set;
    // With DIGCF_ALLCLASSES the set keeps no class GUID, even when one was passed.
    if ((Flags & DIGCF_ALLCLASSES) == 0) set.class_guid = *ClassGuid;
    const std::string_view enumerator = Enumerator == nullptr ? "" : Enumerator;
    for (DeviceNodeRecord& node : *nodes) {
      if (wanted(node, ClassGuid, enumerator, Flags)) set.elements.push_back(element_from(node));
    }
    // The set is a snapshot: later changes to the device tree do not show in it.
    HDEVINFO handle = kelc::detail::add_device_info_set(std::move(set));
    SetLastError(ERROR_SUCCESS);
    return handle;
  });
}

KELC_HOST_API BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex,
                                                PSP_DEVINFO_DATA DeviceInfoData) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    // result stays FALSE unless the lambda runs to a success.
    BOOL result = FALSE;
    kelc::detail::with_device_info_set(DeviceInfoSet, [&](kelc::detail::DeviceInfoSet& set) {
      if (DeviceInfoData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return;
      }
      // The caller must set cbSize to exactly sizeof(SP_DEVINFO_DATA); any other value is refused.
      if (DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return;
      }
      // An element removed by DIF_REMOVE keeps its place, as on Windows, so
      // a caller walking the set by index sees every other element once.
      if (MemberIndex < set.elements.size()) {
        kelc::detail::describe_element(set.elements[MemberIndex], MemberIndex, *DeviceInfoData);
        result = TRUE;
        return;
      }
      // An index past the end gives ERROR_NO_MORE_ITEMS, which ends a caller's enumeration loop.
      SetLastError(ERROR_NO_MORE_ITEMS);
    });
    return result;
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
    BOOL result = FALSE;
    kelc::detail::with_device_info_set(DeviceInfoSet, [&](kelc::detail::DeviceInfoSet& set) {
      const DeviceInfoElement* element = kelc::detail::element_of(set, DeviceInfoData);
      // A null element ends the call with FALSE.
      if (element == nullptr) return;
      const char* name = property_value_name(Property);
      if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return;
      }
      const RegistryValue* value = element->find(name);
      if (value == nullptr) {
        SetLastError(ERROR_INVALID_DATA);
        return;
      }
      // The size counts any terminators added above, so RequiredSize can exceed the stored data.
      const std::vector<uint8_t> data = terminated(*value);
      const auto size = static_cast<DWORD>(data.size());
      if (PropertyRegDataType != nullptr) *PropertyRegDataType = value->type;
      // Type and size are written even when the buffer is too small, so a first call with a null
      // buffer learns both.
      if (RequiredSize != nullptr) *RequiredSize = size;
      if (PropertyBuffer == nullptr || PropertyBufferSize < size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return;
      }
      std::memcpy(PropertyBuffer, data.data(), data.size());
      result = TRUE;
    });
    return result;
  });
}

KELC_HOST_API BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    // Destroying an unknown or already-destroyed handle gives ERROR_INVALID_HANDLE.
    if (!kelc::detail::remove_device_info_set(DeviceInfoSet)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    return TRUE;
  });
}

}  // extern "C"
