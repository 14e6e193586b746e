// What a description asks of the real machine (an X server, /dev/uinput, a
// serial line), checked before anything starts so that machine up can
// refuse with one line naming the field and the reason.
#pragma once

#include "fwemu/description.h"

namespace kelc::machine {

// Throws MachineError on the first need the machine cannot meet.
void check_real_desktop(const fwemu::MachineDescription& description);

// Records where the displays come from and publishes each tty controller's
// line as its COM port (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM), as a serial
// port driver would.
void prepare_real_desktop(const fwemu::MachineDescription& description);

}  // namespace kelc::machine
