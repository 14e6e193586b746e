// eep_restore.exe [CONTROLLER]: writes the parameter backup "usrdef.eep"
// (or "eepdef.eep" when there is no user copy) back into the controller.
// A damaged file, or the backup of another controller, is refused before
// anything is touched. Exit 0 restored, 2 error.
#include <QString>

#include <filesystem>
#include <optional>
#include <string>

#include "backup_file.h"
#include "backup_location.h"
#include "controller_choice.h"
#include "controller_parameters.h"
#include "maintenance_session.h"
#include "user_messages.h"

namespace {

// Compares ignoring letter case through QString, so "usb_device0" matches "USB_DEVICE0".
bool same_controller(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  constexpr const char* kProgram = "eep_restore";
  outside::MaintenanceSession session(argc, argv, "Parameter restore");
  // Only one optional argument is taken; the backup file's name is fixed.
  if (argc > 2) {
    outside::report_error(kProgram, "usage: eep_restore.exe [CONTROLLER]");
    return 2;
  }
  // The file is found, read and parsed before any controller is chosen, so a missing or damaged
  // file fails without opening a controller.
  const auto file = outside::backup_to_restore(std::filesystem::current_path());
  if (!file) {
    outside::report_error(kProgram, "there is no backup file (usrdef.eep or eepdef.eep) in " +
                                        std::filesystem::current_path().string());
    return 2;
  }
  std::string error;
  const auto text = outside::read_backup_file(*file, error);
  if (!text) {
    outside::report_error(kProgram, error);
    return 2;
  }
  const outside::ParsedBackup parsed = outside::parse_backup(*text);
  if (!parsed.contents) {
    outside::report_error(kProgram, file->filename().string() + " is damaged and was not restored (" + parsed.error + ")");
    return 2;
  }

  const std::optional<std::string> named = argc == 2 ? std::optional<std::string>(argv[1]) : std::nullopt;
  const outside::ControllerChoice choice = outside::choose_controller(named, "eep_restore.exe");
  if (!choice.name) {
    outside::report_error(kProgram, choice.error);
    return 2;
  }
  const std::string& controller = *choice.name;
  // A backup that names no controller is accepted for any controller. One naming a different
  // controller is refused before the restore opens anything.
  if (parsed.contents->controller && !same_controller(*parsed.contents->controller, controller)) {
    outside::report_error(kProgram, file->filename().string() + " is the backup of " + *parsed.contents->controller +
                                        " and was not restored into " + controller);
    return 2;
  }
  session.show_status("Writing " + file->filename().string() + " into " + controller + "...");
  const outside::RestoreResult result = outside::restore_backup(controller, *parsed.contents);
  // Any problem, even a single read-back mismatch, makes the exit code 2.
  if (!result.problems.empty()) {
    std::string text_of_problems;
    for (const std::string& p : result.problems) text_of_problems += "\n  " + p;
    // result.opened picks the wording. When false, nothing was written and the message reads
    // "cannot restore ... :". When true, the words were written but something did not come back,
    // and it reads "the restore of ... is incomplete:". Each problem follows on its own indented
    // line.
    outside::report_error(kProgram, std::string(result.opened ? "the restore of " : "cannot restore ") +
                                        file->filename().string() + " into " + controller +
                                        (result.opened ? " is incomplete:" : ":") + text_of_problems);
    return 2;
  }
  outside::report_success(kProgram, file->filename().string() + " is restored into " + controller);
  return 0;
}
