// "Release Comport and Exit": gives the RS232 controller's serial port back
// to the system and ends the utility, after the user agrees.
#include <protocol/connection.h>

#include "frm_main.h"
#include <kelapi/binding.h>

namespace panelora {

void frmMain::Command5_Click() {
  const MessageCatalogue& msgs = module1.msgs;
  if (dialogs.message(msgs[12] + "\n\r" + msgs[13], msgs[14], qtkit::Buttons::yes_no) != qtkit::Answer::yes) return;
  {
    const kelc::protocol::Connection connection(module1.ctrlname);
    lastResult = kelapi::bound::CloseCOMPort(connection.handle());
  }
  exitSequence();
}

}  // namespace panelora
