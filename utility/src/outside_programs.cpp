// The buttons that start outside programs: the three calibration runs, the
// free-drawing test, and the parameter backup and restore. None is waited
// for; the utility relies on nothing but their names and command lines,
// which name the current controller.
#include <QPushButton>

#include <windows.h>

#include <protocol/connection.h>

#include "frm_main.h"
#include <kelapi/binding.h>
#include "text_file.h"

namespace panelora {

namespace {

constexpr int kHighestPassableDisplay = 254;  // its number + 1 must fit a byte

std::string not_started(const std::string& program, const std::string& reason) {
  return program + " could not be started: " + reason;
}

}  // namespace

void frmMain::startCalibration(const char* file_name, const std::string& command_line, const char* missing_message) {
  if (!find_file(folder, file_name)) {
    dialogs.message(missing_message, module1.boxtitle, qtkit::Buttons::ok_cancel);
    return;
  }
  if (const auto error = startedPrograms.start(command_line, folder, SW_SHOWNORMAL))
    dialogs.message(not_started(file_name, *error), module1.boxtitle, qtkit::Buttons::ok);
}

void frmMain::cmd2pts_Click() { startCalibration("cali_3p.exe", "Cali_3p.exe " + module1.ctrlname, "Cali_3p.exe !?"); }

void frmMain::cmd5pts_Click() {
  startCalibration("linear.exe", "linear.exe " + module1.ctrlname + " -5", "linear.exe !?");
}

void frmMain::cmd9pts_Click() {
  startCalibration("linear.exe", "linear.exe " + module1.ctrlname + " -9", "linear.exe !?");
}

void frmMain::Command1_Click() {
  setWindowState(Qt::WindowNoState);
  if (busy != 0) return;
  int display = 0;
  {
    const kelc::protocol::Connection connection(module1.ctrlname);
    display = kelapi::bound::GetDisplayNumber(connection.handle());
  }
  if (display > kHighestPassableDisplay) {
    dialogs.message("freedraw.exe cannot be given display number " + std::to_string(display + 1), module1.boxtitle,
                    qtkit::Buttons::ok);
    return;
  }
  if (!find_file(programFolder, "freedraw.exe")) {
    dialogs.message("freedraw.exe !?", module1.boxtitle, qtkit::Buttons::ok);
    return;
  }
  std::string program = programFolder.string() + "\\freedraw.exe";
  // A folder name with blanks in it stays one word of the command line.
  if (program.find(' ') != std::string::npos) program = "\"" + program + "\"";
  if (const auto error = startedPrograms.start(program + " -" + std::to_string(display + 1), folder, SW_SHOWMAXIMIZED))
    dialogs.message(not_started("freedraw.exe", *error), module1.boxtitle, qtkit::Buttons::ok);
}

void frmMain::Command7_Click() {
  if (!find_file(folder, "eep_backup.exe")) return;
  Command7->setEnabled(false);
  // The controller to back up is the one the utility works with.
  if (const auto error = startedPrograms.start("eep_backup.exe " + module1.ctrlname, folder, SW_SHOWNORMAL))
    dialogs.message(not_started("eep_backup.exe", *error), module1.boxtitle, qtkit::Buttons::ok);
}

// The restore program takes the controller over: the utility ends at once,
// without its exit sequence, and gives up its single-instance guard.
void frmMain::Command19_Click() {
  if (!find_file(folder, "eep_restore.exe")) return;
  Command19->setEnabled(false);
  if (const auto error = startedPrograms.start("eep_restore.exe " + module1.ctrlname, folder, SW_SHOWNOACTIVATE)) {
    dialogs.message(not_started("eep_restore.exe", *error), module1.boxtitle, qtkit::Buttons::ok);
    return;
  }
  if (GlobalFindAtomA(kInstanceName) != 0) GlobalDeleteAtom(instatom);
  endProgram(0);
}

}  // namespace panelora
