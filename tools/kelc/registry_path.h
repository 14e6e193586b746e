// Registry key paths as people type them ("HKLM\System\...") and value data
// as text, both ways.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelc::cli {

struct KeyPath {
  HKEY hive{};
  std::string hive_name;  // HKEY_LOCAL_MACHINE, ...
  std::string subkey;     // without the hive, backslash-separated
  std::string full() const { return subkey.empty() ? hive_name : hive_name + "\\" + subkey; }
};

// Throws UsageError for a path that does not start with a known hive.
KeyPath parse_key_path(std::string_view text);

// REG_SZ, REG_DWORD, ... and back; 0 (REG_NONE) when the name is unknown.
std::string type_name(DWORD type);
DWORD type_from_name(std::string_view name, bool* known);

// Data as `reg query` shows it: text, 0x-hex numbers, \0-separated strings,
// hex bytes.
std::string format_data(DWORD type, const std::vector<uint8_t>& data);
// The bytes to store for DATA typed on the command line; UsageError when
// the text does not fit the type.
std::vector<uint8_t> parse_data(DWORD type, std::string_view text);

}  // namespace kelc::cli
