// Making the RS232 device manager give back every serial port it holds, so
// the driver can go.
#pragma once

namespace remover {

// false when the manager cannot be opened.
bool release_com_ports();

}  // namespace remover
