/*
 * Edits device nodes under the Enum key and their driver keys under the class key through
 * RegistryEdit, and picks free instance numbers and driver key names. Each editing function first
 * turns the instance id into a key path with node_key_path, opens a RegistryEdit, changes keys
 * through it and returns a Windows error code. Each calls commit only after every step it checks
 * has succeeded, and returns early without commit otherwise. Instance ids and driver key names
 * share four-digit, zero-padded numbers from 0000 up to kMaxInstanceNumber. generated_instance_id
 * and service_has_present_devices read the whole tree through read_device_nodes rather than
 * through an edit.
 */
#include "device_store.h"

#include <cstdio>

#include <setupapi.h>

#include "device_info_set.h"
#include "device_tree.h"
#include "setup_classes.h"
#include "text.h"

namespace kelc::detail {

namespace {

// The largest number that still fits the four-digit instance and driver key names, so each search
// below tries at most 10000 candidates.
constexpr unsigned kMaxInstanceNumber = 9999;

std::string four_digits(unsigned number) {
  char text[8];
  // "%04u" pads with zeros to four digits, so 7 becomes "0007"; callers pass at most 9999, which
  // keeps the result exactly four characters.
  std::snprintf(text, sizeof text, "%04u", number);
  return text;
}

}  // namespace

std::optional<std::string> node_key_path(std::string_view instance_id) {
  auto parts = split_key_path(instance_id);
  // Besides needing exactly three parts, an id with a leading or trailing backslash is refused.
  if (!parts || parts->size() != 3 || instance_id.starts_with('\\') || instance_id.ends_with('\\')) {
    return std::nullopt;
  }
  return std::string(kEnumKeyPath) + '\\' + std::string(instance_id);
}

std::optional<std::string> generated_instance_id(std::string_view name,
                                                 const std::vector<std::string>& taken) {
  const std::string device = to_lower(name);
  std::string upper(device);
  // ASCII-only upper-casing: "Mouse" becomes "MOUSE", and other bytes pass through unchanged.
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  auto nodes = read_device_nodes();
  if (!nodes) return std::nullopt;
  // Takes the lowest free number. If the tree holds "root\mouse\0000" and taken holds
  // "ROOT\MOUSE\0001", the result is "ROOT\MOUSE\0002", because both checks compare
  // case-insensitively.
  for (unsigned number = 0; number <= kMaxInstanceNumber; ++number) {
    const std::string id = "ROOT\\" + upper + '\\' + four_digits(number);
    auto used = [&](std::string_view other) { return iequals(other, id); };
    if (std::none_of(nodes->begin(), nodes->end(),
                     [&](const DeviceNodeRecord& node) { return used(node.instance_id); }) &&
        std::none_of(taken.begin(), taken.end(), used)) {
      return id;
    }
  }
  return std::nullopt;
}

DWORD register_device_node(std::string_view instance_id, const std::vector<RegistryValue>& values) {
  const auto path = node_key_path(instance_id);
  if (!path) return ERROR_INVALID_DEVINST_NAME;
  RegistryEdit edit;
  if (!edit.ok()) return ERROR_GEN_FAILURE;
  // Checking before create keeps an existing node and its values untouched and reports it as a
  // duplicate.
  if (edit.find(*path)) return ERROR_DEVINST_ALREADY_EXISTS;
  const auto key = edit.create(*path);
  if (!key) return ERROR_GEN_FAILURE;
  for (const RegistryValue& value : values) {
    if (!edit.store().set_value(*key, value.name, value.type, value.data)) return ERROR_GEN_FAILURE;
  }
  // Present is written after the caller's values, so it ends up as 1 even when values carry their
  // own Present.
  if (!edit.set_dword(*key, "Present", 1)) return ERROR_GEN_FAILURE;
  return edit.commit() ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

DWORD set_device_node_value(std::string_view instance_id, std::string_view name, DWORD type,
                            const std::optional<std::vector<uint8_t>>& data) {
  const auto path = node_key_path(instance_id);
  if (!path) return ERROR_INVALID_DEVINST_NAME;
  RegistryEdit edit;
  if (!edit.ok()) return ERROR_GEN_FAILURE;
  const auto key = edit.find(*path);
  if (!key) return ERROR_NO_SUCH_DEVINST;
  if (data) {
    if (!edit.store().set_value(*key, name, type, *data)) return ERROR_GEN_FAILURE;
  } else {
    edit.store().delete_value(*key, name);
  }
  return edit.commit() ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

std::string driver_key_path(std::string_view driver) {
  return std::string(kClassKeyPath) + '\\' + std::string(driver);
}

DWORD remove_device_node_and_driver(std::string_view instance_id, std::string* service) {
  const auto path = node_key_path(instance_id);
  if (!path) return ERROR_INVALID_DEVINST_NAME;
  RegistryEdit edit;
  if (!edit.ok()) return ERROR_GEN_FAILURE;
  const auto key = edit.find(*path);
  if (!key) return ERROR_NO_SUCH_DEVINST;
  // Read before the key is deleted; a node with no Service value yields an empty string.
  if (service != nullptr) *service = edit.string_value(*key, "Service").value_or("");
  if (const auto driver = edit.string_value(*key, "Driver"); driver && !driver->empty()) {
    // The driver key "{guid}\NNNN" is the node's own; a malformed value
    // must not reach any other key.
    const auto parts = split_key_path(*driver);
    // Only a Driver value of exactly two parts, such as "{guid}\0000", is followed; any other
    // value leaves every class key alone. A driver key that is already missing is not an error.
    if (parts && parts->size() == 2) {
      if (const auto driver_key = edit.find(driver_key_path(*driver))) {
        // The driver key goes first, while the node's Driver value has still been read from the
        // existing node key.
        if (!edit.store().delete_tree(*driver_key)) return ERROR_GEN_FAILURE;
      }
    }
  }
  if (!edit.store().delete_tree(*key)) return ERROR_GEN_FAILURE;
  return edit.commit() ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

bool service_has_present_devices(std::string_view service) {
  if (service.empty()) return false;
  auto nodes = read_device_nodes();
  // Returning true on a read failure means a caller deciding whether to stop the service errs
  // toward leaving it running.
  if (!nodes) return true;  // cannot tell: keep the service running
  return std::any_of(nodes->begin(), nodes->end(), [&](const DeviceNodeRecord& node) {
    return node.present() && iequals(string_of(node.find("Service")), service);
  });
}

std::optional<std::string> free_driver_key_name(RegistryEdit& edit, std::string_view class_path) {
  const auto class_key = edit.find(class_path);
  for (unsigned number = 0; number <= kMaxInstanceNumber; ++number) {
    const std::string name = four_digits(number);
    // Without a class key no name is taken yet, so the first candidate "0000" is returned at once.
    if (!class_key || !edit.store().find_subkey(*class_key, name)) return name;
  }
  return std::nullopt;
}

}  // namespace kelc::detail
