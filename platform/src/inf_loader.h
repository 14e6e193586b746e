// Opening an INF file by its (Windows-shaped) name for the INF functions
// and the driver installer.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <variant>

#include "inf_file.h"

namespace kelc::detail {

struct InfLoadError {
  DWORD code = 0;
  unsigned line = 0;  // for syntax errors
};

// A bare file name is looked for in C:\WINDOWS\inf, then C:\WINDOWS\system32.
std::filesystem::path inf_host_path(std::string_view name);

// style: INF_STYLE_WIN4 and/or INF_STYLE_OLDNT (see SetupOpenInfFileA).
std::variant<std::shared_ptr<const InfFile>, InfLoadError> load_inf(std::string_view name,
                                                                     DWORD style);

}  // namespace kelc::detail
