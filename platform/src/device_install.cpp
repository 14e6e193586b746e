// Creating device nodes, registering and removing them, and opening their
// driver keys.
#include <cstring>

#include <setupapi.h>

#include "c_boundary.h"
#include "device_info_set.h"
#include "device_store.h"
#include "guid_text.h"
#include "service_runner.h"
#include "setup_classes.h"
#include "text.h"

namespace {

using kelc::detail::DeviceInfoElement;
using kelc::detail::DeviceInfoSet;

// Instance names: printable, no blanks or commas, as Windows requires.
bool valid_name_characters(std::string_view name) {
  // An empty name fails. For example, "PCI DEV" fails on its blank and "A,B" fails on its comma,
  // while every byte from 0x21 to 0x7E except the comma passes.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F && c != ',';
  });
}

// Maps the four properties a caller may set to their value names and fills in the registry type
// their data must have. Any other property gives null and leaves type untouched.
const char* settable_property(DWORD property, DWORD& type) {
  switch (property) {
    case SPDRP_HARDWAREID: type = REG_MULTI_SZ; return "HardwareID";
    case SPDRP_COMPATIBLEIDS: type = REG_MULTI_SZ; return "CompatibleIDs";
    case SPDRP_DEVICEDESC: type = REG_SZ; return "DeviceDesc";
    case SPDRP_FRIENDLYNAME: type = REG_SZ; return "FriendlyName";
    default: return nullptr;
  }
}

// A REG_MULTI_SZ buffer must end in two zero bytes, and any other type needs a zero somewhere in
// it. For example, "a\0\0" of size 3 passes as a list, while "ab" of size 2 fails either way.
bool well_formed(DWORD type, const BYTE* data, DWORD size) {
  if (type == REG_MULTI_SZ) return size >= 2 && data[size - 1] == 0 && data[size - 2] == 0;
  return size >= 1 && std::memchr(data, 0, size) != nullptr;
}

// An element that is already registered succeeds at once. Otherwise the element's collected values
// go to register_device_node, and only its success marks the element registered.
BOOL register_element(DeviceInfoElement& element) {
  if (element.registered) return TRUE;
  const DWORD error = kelc::detail::register_device_node(element.instance_id, element.values);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  element.registered = true;
  return TRUE;
}

// Only a registered element can be removed. Once it is removed, element_of fails it with
// ERROR_NO_SUCH_DEVINST, so a second DIF_REMOVE never reaches here.
BOOL remove_element(DeviceInfoElement& element) {
  if (!element.registered) {
    SetLastError(ERROR_NO_SUCH_DEVINST);
    return FALSE;
  }
  std::string service;
  const DWORD error = kelc::detail::remove_device_node_and_driver(element.instance_id, &service);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  element.removed = true;
  // The driver unloads with its last device.
  if (!service.empty() && !kelc::detail::service_has_present_devices(service) &&
      kelc::detail::service_running(service)) {
    kelc::detail::stop_service_program(service);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

HKEY open_key(const std::string& path, REGSAM access) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &key) != ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

// Reads the node's Driver string. The size leaves one byte spare so the zeroed array stays
// terminated, and strnlen stops at the first zero within the returned size. Any failure, or a type
// other than REG_SZ, gives an empty string.
std::string node_driver_value(const std::string& node_path) {
  HKEY node = open_key(node_path, KEY_READ);
  if (node == nullptr) return {};
  char driver[256] = {};
  DWORD size = sizeof driver - 1;
  DWORD type = 0;
  const LSTATUS status =
      RegQueryValueExA(node, "Driver", nullptr, &type, reinterpret_cast<BYTE*>(driver), &size);
  RegCloseKey(node);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  return std::string(driver, strnlen(driver, size));
}

}  // namespace

extern "C" {

// The set remembers a class only when one is given. A set made with a null ClassGuid accepts
// elements of any class in SetupDiCreateDeviceInfoA.
KELC_HOST_API HDEVINFO WINAPI SetupDiCreateDeviceInfoList(const GUID* ClassGuid, HWND) {
  return kelc::detail::guarded<HDEVINFO>(INVALID_HANDLE_VALUE, [&]() -> HDEVINFO {
    DeviceInfoSet set;
    if (ClassGuid != nullptr) set.class_guid = *ClassGuid;
    HDEVINFO handle = kelc::detail::add_device_info_set(std::move(set));
    SetLastError(ERROR_SUCCESS);
    return handle;
  });
}

KELC_HOST_API BOOL WINAPI SetupDiCreateDeviceInfoA(HDEVINFO DeviceInfoSet, LPCSTR DeviceName,
                                                   const GUID* ClassGuid,
                                                   LPCSTR DeviceDescription, HWND,
                                                   DWORD CreationFlags,
                                                   PSP_DEVINFO_DATA DeviceInfoData) {
  // result starts as FALSE and becomes TRUE only at the end of the body, so each early return
  // leaves the last error set by the check that failed. An unknown handle fails inside
  // with_device_info_set with ERROR_INVALID_HANDLE.
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    BOOL result = FALSE;
    kelc::detail::with_device_info_set(DeviceInfoSet, [&](kelc::detail::DeviceInfoSet& set) {
      if ((CreationFlags & ~(DICD_GENERATE_ID | DICD_INHERIT_CLASSDRVS)) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return;
      }
      if (ClassGuid == nullptr || DeviceName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return;
      }
      if (set.class_guid && !kelc::detail::same_guid(*set.class_guid, *ClassGuid)) {
        SetLastError(ERROR_CLASS_MISMATCH);
        return;
      }
      if (DeviceInfoData != nullptr && DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return;
      }
      std::string instance_id;
      // With DICD_GENERATE_ID, the name must be a printable segment with no backslash. The id is
      // generated from that name and the ids this set already holds, and when no id is produced
      // the call fails with ERROR_GEN_FAILURE.
      if ((CreationFlags & DICD_GENERATE_ID) != 0) {
        if (!valid_name_characters(DeviceName) || std::strchr(DeviceName, '\\') != nullptr) {
          SetLastError(ERROR_INVALID_DEVINST_NAME);
          return;
        }
        std::vector<std::string> taken;
        for (const DeviceInfoElement& element : set.elements) taken.push_back(element.instance_id);
        auto generated = kelc::detail::generated_instance_id(DeviceName, taken);
        if (!generated) {
          SetLastError(ERROR_GEN_FAILURE);
          return;
        }
        instance_id = std::move(*generated);
      } else {
        // A full id must map to a node key path and be printable, and no key may exist for it yet.
        // Only the registry is consulted here, not the other elements of this set.
        instance_id = DeviceName;
        if (!kelc::detail::node_key_path(instance_id) ||
            !valid_name_characters(instance_id)) {
          SetLastError(ERROR_INVALID_DEVINST_NAME);
          return;
        }
        HKEY existing = open_key(*kelc::detail::node_key_path(instance_id), KEY_READ);
        if (existing != nullptr) {
          RegCloseKey(existing);
          SetLastError(ERROR_DEVINST_ALREADY_EXISTS);
          return;
        }
      }
      DeviceInfoElement element;
      element.instance_id = std::move(instance_id);
      // The DevInst comes from the process-wide counter, and element_of later checks it together
      // with the element's position.
      element.dev_inst = kelc::detail::next_new_dev_inst();
      element.class_guid = *ClassGuid;
      // ClassGUID, Class (when the GUID names a known class) and DeviceDesc are kept as values of
      // the element. register_element hands them to register_device_node.
      element.set("ClassGUID", REG_SZ,
                  kelc::detail::string_data(kelc::detail::guid_text(*ClassGuid)));
      if (auto name = kelc::detail::class_name_from_guid(*ClassGuid)) {
        element.set("Class", REG_SZ, kelc::detail::string_data(*name));
      }
      if (DeviceDescription != nullptr) {
        element.set("DeviceDesc", REG_SZ, kelc::detail::string_data(DeviceDescription));
      }
      set.elements.push_back(std::move(element));
      if (DeviceInfoData != nullptr) {
        // The caller's data is filled with the index of the element just appended.
        kelc::detail::describe_element(set.elements.back(), set.elements.size() - 1,
                                       *DeviceInfoData);
      }
      SetLastError(ERROR_SUCCESS);
      result = TRUE;
    });
    return result;
  });
}

KELC_HOST_API BOOL WINAPI SetupDiSetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet,
                                                            PSP_DEVINFO_DATA DeviceInfoData,
                                                            DWORD Property,
                                                            const BYTE* PropertyBuffer,
                                                            DWORD PropertyBufferSize) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    BOOL result = FALSE;
    kelc::detail::with_device_info_set(DeviceInfoSet, [&](kelc::detail::DeviceInfoSet& set) {
      DeviceInfoElement* element = kelc::detail::element_of(set, DeviceInfoData);
      if (element == nullptr) return;
      DWORD type = REG_NONE;
      const char* name = settable_property(Property, type);
      if (name == nullptr) {
        SetLastError(ERROR_INVALID_REG_PROPERTY);
        return;
      }
      std::optional<std::vector<uint8_t>> data;
      // Only a null buffer with size zero clears the property. Otherwise the buffer must be
      // non-null and well formed for the property's type, so a non-null buffer of size zero also
      // fails.
      if (PropertyBuffer != nullptr || PropertyBufferSize != 0) {
        if (PropertyBuffer == nullptr || !well_formed(type, PropertyBuffer, PropertyBufferSize)) {
          SetLastError(ERROR_INVALID_DATA);
          return;
        }
        data.emplace(PropertyBuffer, PropertyBuffer + PropertyBufferSize);
      }
      // For a registered element, the node is written first, so a failed write returns before the
      // set's copy changes.
      if (element->registered) {
        const DWORD error =
            kelc::detail::set_device_node_value(element->instance_id, name, type, data);
        if (error != ERROR_SUCCESS) {
          SetLastError(error);
          return;
        }
      }
      if (data) {
        element->set(name, type, std::move(*data));
      } else {
        element->erase(name);
      }
      SetLastError(ERROR_SUCCESS);
      result = TRUE;
    });
    return result;
  });
}

// Only registration and removal are carried out. Every other install function fails with
// ERROR_NOT_SUPPORTED, after element_of has checked the data.
KELC_HOST_API BOOL WINAPI SetupDiCallClassInstaller(DI_FUNCTION InstallFunction,
                                                    HDEVINFO DeviceInfoSet,
                                                    PSP_DEVINFO_DATA DeviceInfoData) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    BOOL result = FALSE;
    kelc::detail::with_device_info_set(DeviceInfoSet, [&](kelc::detail::DeviceInfoSet& set) {
      DeviceInfoElement* element = kelc::detail::element_of(set, DeviceInfoData);
      if (element == nullptr) return;
      switch (InstallFunction) {
        case DIF_REGISTERDEVICE: result = register_element(*element); return;
        case DIF_REMOVE: result = remove_element(*element); return;
        default: SetLastError(ERROR_NOT_SUPPORTED); return;
      }
    });
    return result;
  });
}

KELC_HOST_API HKEY WINAPI SetupDiOpenDevRegKey(HDEVINFO DeviceInfoSet,
                                               PSP_DEVINFO_DATA DeviceInfoData, DWORD Scope,
                                               DWORD, DWORD KeyType, REGSAM samDesired) {
  return kelc::detail::guarded<HKEY>(static_cast<HKEY>(INVALID_HANDLE_VALUE), [&]() -> HKEY {
    HKEY key = static_cast<HKEY>(INVALID_HANDLE_VALUE);
    kelc::detail::with_device_info_set(DeviceInfoSet, [&](kelc::detail::DeviceInfoSet& set) {
      const DeviceInfoElement* element = kelc::detail::element_of(set, DeviceInfoData);
      if (element == nullptr) return;
      // Only global scope is served, and the element must be registered. DIREG_DEV opens the
      // node's Device Parameters subkey, while DIREG_DRV follows the node's Driver value to the
      // driver key.
      if (Scope != DICS_FLAG_GLOBAL || (KeyType != DIREG_DRV && KeyType != DIREG_DEV)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return;
      }
      if (!element->registered) {
        SetLastError(ERROR_DEVINFO_NOT_REGISTERED);
        return;
      }
      const std::string node_path = *kelc::detail::node_key_path(element->instance_id);
      std::string path;
      if (KeyType == DIREG_DEV) {
        path = node_path + "\\Device Parameters";
      } else {
        const std::string driver = node_driver_value(node_path);
        if (!driver.empty()) path = kelc::detail::driver_key_path(driver);
      }
      // A missing Driver value and a key that will not open both fail with
      // ERROR_KEY_DOES_NOT_EXIST, and no key is created. Every failure returns
      // INVALID_HANDLE_VALUE, not null.
      HKEY opened = path.empty() ? nullptr : open_key(path, samDesired);
      if (opened == nullptr) {
        SetLastError(ERROR_KEY_DOES_NOT_EXIST);
        return;
      }
      SetLastError(ERROR_SUCCESS);
      key = opened;
    });
    return key;
  });
}

}  // extern "C"
