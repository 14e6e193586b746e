// kelc: bring emulated machines up and down and drive their controllers.
#include "command.h"

#include <array>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

using kelc::cli::Command;

constexpr std::array<const Command*, 10> kCommands{
    &kelc::cli::machine_up_command,   &kelc::cli::machine_down_command, &kelc::cli::machine_status_command,
    &kelc::cli::touch_command,        &kelc::cli::fault_command,        &kelc::cli::frames_command,
    &kelc::cli::reg_query_command,    &kelc::cli::reg_set_command,      &kelc::cli::dbgview_command,
    &kelc::cli::displays_command,
};

void print_overview(std::FILE* to) {
  std::fprintf(to, "usage: kelc COMMAND [ARGUMENTS] [--root DIR]\n\n"
                   "Drives the emulated machine of a root folder (default $KELC_ROOT,\n"
                   "else ~/.local/state/kelc).\n\ncommands:\n");
  for (const Command* c : kCommands)
    std::fprintf(to, "  %-14.*s %.*s\n", static_cast<int>(c->words.size()), c->words.data(),
                 static_cast<int>(c->summary.size()), c->summary.data());
  std::fprintf(to, "\n'kelc COMMAND --help' tells more about each.\n");
}

// The command whose words start the arguments, and how many words it took.
const Command* find_command(const std::vector<std::string>& args, size_t& used) {
  for (const Command* c : kCommands) {
    const std::string_view words = c->words;
    const auto space = words.find(' ');
    if (space == std::string_view::npos) {
      if (!args.empty() && args[0] == words) return used = 1, c;
    } else if (args.size() >= 2 && args[0] == words.substr(0, space) && args[1] == words.substr(space + 1)) {
      return used = 2, c;
    }
  }
  return nullptr;
}

bool asks_for_help(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a == "--") return false;
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

// "--root DIR" may also come before the command; it is moved behind it.
std::vector<std::string> root_option_last(std::vector<std::string> args) {
  std::vector<std::string> leading;
  while (!args.empty() && args[0].starts_with("--root")) {
    const size_t take = args[0] == "--root" && args.size() > 1 ? 2 : 1;
    leading.insert(leading.end(), args.begin(), args.begin() + static_cast<long>(take));
    args.erase(args.begin(), args.begin() + static_cast<long>(take));
  }
  args.insert(args.end(), leading.begin(), leading.end());
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = root_option_last({argv + 1, argv + argc});
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    print_overview(args.empty() ? stderr : stdout);
    return args.empty() ? kelc::cli::kExitUsage : kelc::cli::kExitOk;
  }
  size_t used = 0;
  const Command* command = find_command(args, used);
  if (!command) {
    std::string words = args[0];
    if (args.size() > 1 && (args[0] == "machine" || args[0] == "reg")) words += " " + args[1];
    std::fprintf(stderr, "kelc: unknown command \"%s\"; 'kelc --help' lists the commands\n", words.c_str());
    return kelc::cli::kExitUsage;
  }
  const std::vector<std::string> rest(args.begin() + static_cast<long>(used), args.end());
  if (asks_for_help(rest)) {
    std::fwrite(command->usage.data(), 1, command->usage.size(), stdout);
    return kelc::cli::kExitOk;
  }
  const std::string words(command->words);
  try {
    return command->run(rest);
  } catch (const kelc::cli::UsageError& e) {
    std::fprintf(stderr, "kelc %s: %s\nTry 'kelc %s --help'.\n", words.c_str(), e.what(), words.c_str());
    return kelc::cli::kExitUsage;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelc %s: %s\n", words.c_str(), e.what());
    return kelc::cli::kExitFailure;
  }
}
