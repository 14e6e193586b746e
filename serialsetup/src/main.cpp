// Comrig: installs the RS232 touch driver and ends; it has no window.
//   Comrig [ignored [HARDWARE-ID]]
// Exit status 0 when the driver is installed, 1 after an error was reported.
#include <kelc/version_record.h>

#include <optional>
#include <string_view>

#include "installation.h"

KELC_VERSION_RECORD(3, 2, 2, 3);

int main(int argc, char** argv) {
  std::optional<std::string_view> wanted;
  if (argc >= 3) wanted = argv[2];
  return comrig::install_driver(wanted) ? 0 : 1;
}
