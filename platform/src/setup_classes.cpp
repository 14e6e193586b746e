/*
 * Maps setup class names to GUIDs and back, first through a fixed table of well-known classes,
 * then through the classes listed under the registry's class key, read again on every call. A name
 * lookup collects every GUID whose name matches, ignoring case and without duplicates. A GUID
 * lookup returns the first name found, the table before the registry.
 */
#include "setup_classes.h"

#include <array>
#include <cstring>

#include "guid_text.h"
#include "text.h"

namespace kelc::detail {

namespace {

struct KnownClass {
  std::string_view name;
  GUID guid;
};

// Many built-in class GUIDs share every field but the first, so those entries are built from data1
// alone.
constexpr GUID system_class_guid(uint32_t data1) {
  return GUID{data1, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
}

// The table is searched before the registry, so for a GUID listed here class_name_from_guid
// returns this name even when an installed class gives another.
constexpr std::array<KnownClass, 20> kKnownClasses{{
    {"Battery", {0x72631E54, 0x78A4, 0x11D0, {0xBC, 0xF7, 0x00, 0xAA, 0x00, 0xB7, 0xB3, 0x2A}}},
    {"CDROM", system_class_guid(0x4D36E965)},
    {"DiskDrive", system_class_guid(0x4D36E967)},
    {"Display", system_class_guid(0x4D36E968)},
    {"HDC", system_class_guid(0x4D36E96A)},
    {"HIDClass", {0x745A17A0, 0x74D3, 0x11D0, {0xB6, 0xFE, 0x00, 0xA0, 0xC9, 0x0F, 0x57, 0xDA}}},
    {"Image", {0x6BDD1FC6, 0x810F, 0x11D0, {0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}}},
    {"Keyboard", system_class_guid(0x4D36E96B)},
    {"Media", system_class_guid(0x4D36E96C)},
    {"Modem", system_class_guid(0x4D36E96D)},
    {"Monitor", system_class_guid(0x4D36E96E)},
    {"Mouse", system_class_guid(0x4D36E96F)},
    {"MultiportSerial", {0x50906CB8, 0xBA12, 0x11D1, {0xBF, 0x5D, 0x00, 0x00, 0xF8, 0x05, 0xF5, 0x30}}},
    {"Net", system_class_guid(0x4D36E972)},
    {"Ports", system_class_guid(0x4D36E978)},
    {"Printer", system_class_guid(0x4D36E979)},
    {"SCSIAdapter", system_class_guid(0x4D36E97B)},
    {"System", system_class_guid(0x4D36E97D)},
    {"Unknown", system_class_guid(0x4D36E97E)},
    {"USB", {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}}},
}};

struct InstalledClass {
  GUID guid;
  std::string name;
};

// A class key that cannot be opened gives an empty list. Subkeys whose names are not GUIDs, or
// that lack a REG_SZ "Class" value, are skipped. Enumeration stops at the first error, including a
// subkey name too long for the buffer.
std::vector<InstalledClass> installed_classes() {
  std::vector<InstalledClass> classes;
  HKEY root = nullptr;
  const std::string path(kClassKeyPath);
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &root) != ERROR_SUCCESS) {
    return classes;
  }
  for (DWORD index = 0;; ++index) {
    char subkey[256];
    DWORD length = sizeof subkey;
    if (RegEnumKeyExA(root, index, subkey, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    const auto guid = parse_guid(subkey);
    HKEY key = nullptr;
    if (!guid || RegOpenKeyExA(root, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    char name[MAX_CLASS_NAME_LEN + 1] = {};
    // size is one byte short of the buffer, so a NUL always follows the data; strnlen cuts the
    // name at the first NUL within the bytes written, dropping a stored terminator.
    DWORD size = MAX_CLASS_NAME_LEN;
    DWORD type = 0;
    if (RegQueryValueExA(key, "Class", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
      classes.push_back({*guid, std::string(name, strnlen(name, size))});
    }
    RegCloseKey(key);
  }
  RegCloseKey(root);
  return classes;
}

}  // namespace

// For example, "net" matches the table's "Net", and an installed class named "NET" with the same
// GUID is not added a second time.
std::vector<GUID> class_guids_from_name(std::string_view name) {
  std::vector<GUID> guids;
  auto add = [&](const GUID& guid) {
    for (const GUID& known : guids) {
      if (same_guid(known, guid)) return;
    }
    guids.push_back(guid);
  };
  for (const KnownClass& known : kKnownClasses) {
    if (iequals(known.name, name)) add(known.guid);
  }
  for (const InstalledClass& installed : installed_classes()) {
    if (iequals(installed.name, name)) add(installed.guid);
  }
  return guids;
}

std::optional<std::string> class_name_from_guid(const GUID& guid) {
  for (const KnownClass& known : kKnownClasses) {
    if (same_guid(known.guid, guid)) return std::string(known.name);
  }
  for (const InstalledClass& installed : installed_classes()) {
    if (same_guid(installed.guid, guid)) return installed.name;
  }
  return std::nullopt;
}

}  // namespace kelc::detail
