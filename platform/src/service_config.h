// Service entries under HKLM\SYSTEM\CurrentControlSet\Services\<name>.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include "registry_edit.h"

namespace kelc::detail {

struct ServiceConfig {
  std::string name;  // as the entry spells it
  DWORD type = 0;
  DWORD start = 0;
  DWORD error_control = 0;
  std::string image_path;
  std::string group;
  std::string display_name;
  std::string object_name;
  std::vector<std::string> dependencies;  // services, then groups with '+'
  DWORD tag = 0;
};

// A usable service name: 1..256 characters, no path separators.
bool valid_service_name(std::string_view name);

// nullopt with *error ERROR_SERVICE_DOES_NOT_EXIST (or the registry's
// failure) when there is no such entry.
std::optional<ServiceConfig> read_service_config(std::string_view name, DWORD* error);
std::vector<ServiceConfig> read_all_service_configs();

// Creates or updates the entry inside an edit (the values it names only).
bool write_service_config(RegistryEdit& edit, const ServiceConfig& config);

// The Windows path of a driver's image: "\SystemRoot\x" and relative paths
// lie in C:\WINDOWS, "\??\C:\x" is C:\x.
std::string image_windows_path(std::string_view image_path);

}  // namespace kelc::detail
