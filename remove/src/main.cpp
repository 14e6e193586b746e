// remove: takes the suite's touch devices out of the system with their
// driver files.
//   remove HARDWARE-ID      (root\NvtRs232 or USB\Vid_1391&Pid_...; may be in quotes)
// It shows nothing; it reports through debug output and its exit code:
// -1 (a status of 255 on this host) when the argument is empty or the RS232
// manager cannot be opened to release its ports, 1 when the device list
// cannot be had, 0 otherwise.
#include <kelc/version_record.h>

#include <string>

#include <windows.h>

#include "command_line.h"
#include "device_removal.h"
#include "port_release.h"
#include "trace.h"
#include "version_code.h"

KELC_VERSION_RECORD(3, 2, 2, 3);

int main(int argc, char** argv) {
  const int version = remover::current_version_code();
  if (remover::releases_ports(version) && !remover::release_com_ports()) return -1;

  std::string argument = remover::command_line_text(argc, argv);
  if (argument.empty()) return -1;
  argument = remover::without_enclosing_quotes(argument);
  if (const auto names = remover::inf_names(argument)) {
    remover::trace("Remove:PnfFileName %s InfFileName %s\n", names->pnf.c_str(), names->inf.c_str());
  }
  remover::trace("Remove:OSVersion %d s\n", version);

  char windows_directory[1024] = {};
  const DWORD length = GetEnvironmentVariableA("windir", windows_directory, sizeof windows_directory);
  if (length == 0 || length >= sizeof windows_directory) {
    windows_directory[0] = '\0';
    remover::trace("Couldn't get environment  varialbe:windir\r\n");
  }
  return remover::remove_matching_devices(argument, windows_directory);
}
