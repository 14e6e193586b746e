// kelc reg set: write one registry value of the machine.
#include "arguments.h"
#include "command.h"
#include "registry_key.h"

#include <cstdio>

namespace kelc::cli {

namespace {

int run(std::span<const std::string> args) {
  // Exactly four positional arguments are required; an empty VALUE ("") names the key's default
  // value.
  const Arguments arguments(args, {}, 4, 4);
  arguments.root();
  const KeyPath path = parse_key_path(arguments.positional()[0]);
  const std::string& name = arguments.positional()[1];
  bool known = false;
  const DWORD type = type_from_name(arguments.positional()[2], &known);
  // REG_NONE is refused even though type_from_name knows the name, because parse_data has no case
  // for it.
  if (!known || type == REG_NONE)
    throw UsageError("unknown type \"" + arguments.positional()[2] +
                     "\"; types: REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_MULTI_SZ, REG_BINARY");
  // The data is parsed before the key is opened, so bad DATA throws a UsageError without creating
  // KEY.
  const auto data = parse_data(type, arguments.positional()[3]);
  RegistryKey key(path, true);
  key.set(name, type, data);
  // The echo is formatted from the parsed bytes, so it shows what was stored: e.g. REG_DWORD 10
  // prints as 0xA.
  std::printf("%s\n    %s    %s    %s\n", path.full().c_str(), name.empty() ? "(Default)" : name.c_str(),
              type_name(type).c_str(), format_data(type, data).c_str());
  return kExitOk;
}

}  // namespace

const Command reg_set_command{
    "reg set", "write a registry value of the machine",
    "usage: kelc reg set KEY VALUE TYPE DATA [--root DIR]\n"
    "\n"
    "Creates KEY when missing and sets VALUE (\"\" for the default value).\n"
    "TYPE and DATA:\n"
    "  REG_SZ, REG_EXPAND_SZ   text\n"
    "  REG_DWORD               decimal or 0x hex, 32 bits\n"
    "  REG_MULTI_SZ            strings separated by \\0\n"
    "  REG_BINARY              hex digit pairs, e.g. 0A1B\n"
    "e.g. kelc reg set 'HKLM\\System\\CurrentControlSet\\Control\\Nvt' RS232_DEVICE1 REG_SZ COM2\n",
    run};

}  // namespace kelc::cli
