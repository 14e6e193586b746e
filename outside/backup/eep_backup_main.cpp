// eep_backup.exe [CONTROLLER]: saves the controller's parameter backup as
// "usrdef.eep" in the working directory. Without a name only a machine with
// one controller is backed up. Exit 0 saved, 2 error.
#include <filesystem>
#include <optional>
#include <string>

#include "backup_file.h"
#include "backup_location.h"
#include "controller_choice.h"
#include "controller_parameters.h"
#include "maintenance_session.h"
#include "user_messages.h"

int main(int argc, char* argv[]) {
  constexpr const char* kProgram = "eep_backup";
  outside::MaintenanceSession session(argc, argv, "Parameter backup");
  if (argc > 2) {
    outside::report_error(kProgram, "usage: eep_backup.exe [CONTROLLER]");
    return 2;
  }
  const std::optional<std::string> named = argc == 2 ? std::optional<std::string>(argv[1]) : std::nullopt;
  const outside::ControllerChoice choice = outside::choose_controller(named, "eep_backup.exe");
  if (!choice.name) {
    outside::report_error(kProgram, choice.error);
    return 2;
  }
  const std::string& controller = *choice.name;
  session.show_status("Reading the parameters of " + controller + "...");
  outside::BackupTaken taken = outside::take_backup(controller);
  if (!taken.contents) {
    outside::report_error(kProgram, taken.error + "; no backup was written");
    return 2;
  }
  const auto folder = std::filesystem::current_path();
  // The file names its controller, so a restore can tell where it belongs.
  taken.contents->controller = controller;
  if (const auto why = outside::write_backup_file(folder, outside::kUserBackup, outside::format_backup(*taken.contents))) {
    outside::report_error(kProgram, *why);
    return 2;
  }
  outside::report_success(kProgram, "the parameters of " + controller + " are saved in " +
                                        (folder / std::string(outside::kUserBackup)).string());
  return 0;
}
