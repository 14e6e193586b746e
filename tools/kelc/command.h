// One kelc subcommand: its words, its help and its body.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelc::cli {

// Exit statuses of every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitMachineDown = 3;  // machine status only

// Wrong arguments: printed with a pointer to --help, exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Command {
  std::string_view words;    // "machine up"
  std::string_view summary;  // one line for the overview
  std::string_view usage;    // the --help text
  int (*run)(std::span<const std::string> args);
};

extern const Command machine_up_command;
extern const Command machine_down_command;
extern const Command machine_status_command;
extern const Command touch_command;
extern const Command fault_command;
extern const Command frames_command;
extern const Command reg_query_command;
extern const Command reg_set_command;
extern const Command dbgview_command;
extern const Command displays_command;
extern const Command list_command;
extern const Command ctl_command;
extern const Command eeprom_command;
extern const Command backup_command;
extern const Command restore_command;
extern const Command calibrate_command;

}  // namespace kelc::cli
