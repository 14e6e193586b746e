// Setup classes: the well-known ones and those installed on the machine
// (HKLM\SYSTEM\CurrentControlSet\Control\Class\{guid} with a "Class" value).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <setupapi.h>

namespace kelc::detail {

inline constexpr std::string_view kClassKeyPath = "SYSTEM\\CurrentControlSet\\Control\\Class";

// Well-known first, then installed ones not already listed.
std::vector<GUID> class_guids_from_name(std::string_view name);
std::optional<std::string> class_name_from_guid(const GUID& guid);

}  // namespace kelc::detail
