// Switching to another controller by a click on the device list.
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <array>

#include <protocol/connection.h>

#include "frm_main.h"
#include <kelapi/binding.h>
#include "text_file.h"

namespace panelora {

// Switches the active controller when a device-list row is clicked. It ignores rows outside 1 to
// kMaxControllers, blank names, a busy window and the name already shown. It then disables the
// list and the calibration buttons and probes the controller by opening a connection. On success
// it keeps the name and reads settings and firmware; on failure it shows message 1. Either way,
// the buttons get their saved states back and the report mode read through a second connection is
// written back.
void frmMain::grdDevices_Click(int row) {
  module1.getctrname();
  if (row < 1 || row > kMaxControllers) return;
  const std::string name = module1.ctrls[static_cast<std::size_t>(row)];
  if (trim_spaces(name).empty() || busy != 0 || QString::fromLatin1(name) == txtDevice->text()) return;

  grdDevices->setEnabled(false);
  module1.ctrlsel = static_cast<std::int16_t>(row);
  txtDevice->setText(QString::fromLatin1(name));
  Command5->setVisible(name.find("RS") != std::string::npos);

  const std::array<QPushButton*, 3> calibration{cmd2pts, cmd5pts, cmd9pts};
  std::array<bool, 3> were_enabled{};
  for (std::size_t i = 0; i < calibration.size(); ++i) {
    were_enabled[i] = calibration[i]->isEnabled();
    calibration[i]->setEnabled(false);
  }

  bool opened = false;
  {
    const kelc::protocol::Connection probe(name);
    opened = probe.is_open();
  }
  if (!opened) {
    module1.showMessage(1);
  } else {
    module1.ctrlname = name;
    module1.readset();
    module1.readfw();
  }

  busy = 0;
  for (std::size_t i = 0; i < calibration.size(); ++i) calibration[i]->setEnabled(were_enabled[i]);
  {
    const kelc::protocol::Connection connection(name);
    kelapi::bound::SetReportMode(connection.handle(), kelapi::bound::GetReportMode(connection.handle()));
  }
  grdDevices->setEnabled(true);
}

}  // namespace panelora
