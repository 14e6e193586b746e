// The command line: nvtmgrd --role usb|rs232 [--root DIR] [--notify-fd N]
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "manager.h"

namespace nvtmgr {

struct Options {
  Role role = Role::Usb;
  std::optional<std::filesystem::path> root;
  int notify_fd = -1;
};

struct ParsedOptions {
  std::optional<Options> options;
  std::string error;  // set when options is empty
};

ParsedOptions parse_options(std::span<const char* const> args);
const char* usage();

}  // namespace nvtmgr
