// kelc reg query: show a registry key of the machine, or one value.
#include "arguments.h"
#include "command.h"
#include "registry_key.h"

#include <cstdio>
#include <stdexcept>

namespace kelc::cli {

namespace {

// An empty name is the key's default value, shown as "(Default)".
void print_value(const RegistryValue& v) {
  std::printf("    %s    %s    %s\n", v.name.empty() ? "(Default)" : v.name.c_str(), type_name(v.type).c_str(),
              format_data(v.type, v.data).c_str());
}

int run(std::span<const std::string> args) {
  const Arguments arguments(args, {}, 1, 2);
  // The value returned by root() is not used; the keys are reached through the hive handles, not
  // through the root path.
  arguments.root();
  const KeyPath path = parse_key_path(arguments.positional()[0]);
  // The key is opened for reading only, and a missing key throws runtime_error, which main turns
  // into kExitFailure.
  const RegistryKey key(path, false);
  std::printf("%s\n", path.full().c_str());
  // With a VALUE argument only that one value is printed, and a missing value is a failure, not a
  // usage error.
  if (arguments.positional().size() == 2) {
    const std::string& name = arguments.positional()[1];
    const auto value = key.value(name);
    if (!value) throw std::runtime_error("value \"" + name + "\" not found under " + path.full());
    print_value(*value);
    return kExitOk;
  }
  for (const auto& v : key.values()) print_value(v);
  const auto subkeys = key.subkeys();
  // The blank line separating values from subkeys appears only when there are subkeys, and each
  // subkey is printed under its full path.
  if (!subkeys.empty()) std::printf("\n");
  for (const auto& s : subkeys) std::printf("%s\\%s\n", path.full().c_str(), s.c_str());
  return kExitOk;
}

}  // namespace

const Command reg_query_command{
    "reg query", "show a registry key of the machine or one of its values",
    "usage: kelc reg query KEY [VALUE] [--root DIR]\n"
    "\n"
    "KEY starts with HKLM\\ (HKEY_LOCAL_MACHINE), HKCU\\ or HKCR\\, e.g.\n"
    "  kelc reg query 'HKLM\\System\\CurrentControlSet\\Control\\Nvt'\n"
    "Prints the key's values (name, type, data) and its subkeys, or just the\n"
    "one VALUE. REG_DWORD data shows as 0x hex, REG_MULTI_SZ strings are\n"
    "separated by \\0, REG_BINARY is hex.\n",
    run};

}  // namespace kelc::cli
