// kelc: bring emulated machines up and down and drive their controllers.
#include "command.h"
#include "nearest_word.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

using kelc::cli::Command;

// find_command takes the first match in this order, and print_commands lists commands in it. The
// size 16 must equal the number of entries, because any slot left without an initializer would
// hold a null pointer that every loop here dereferences.
constexpr std::array<const Command*, 16> kCommands{
    &kelc::cli::machine_up_command, &kelc::cli::machine_down_command, &kelc::cli::machine_status_command,
    &kelc::cli::touch_command,      &kelc::cli::fault_command,        &kelc::cli::frames_command,
    &kelc::cli::reg_query_command,  &kelc::cli::reg_set_command,      &kelc::cli::dbgview_command,
    &kelc::cli::displays_command,   &kelc::cli::list_command,         &kelc::cli::ctl_command,
    &kelc::cli::eeprom_command,     &kelc::cli::backup_command,       &kelc::cli::restore_command,
    &kelc::cli::calibrate_command,
};

// "machine up" gives "machine"; for a one-word command find returns npos and substr keeps the
// whole word.
std::string_view first_word(std::string_view words) { return words.substr(0, words.find(' ')); }
bool has_subcommands(const Command* c) { return c->words.find(' ') != std::string_view::npos; }

// An empty group lists every command; otherwise only the multi-word commands whose first word is
// group. Names are padded to 15 columns, printed with %.*s because string_view need not end in a
// NUL.
void print_commands(std::FILE* to, std::string_view group) {
  for (const Command* c : kCommands)
    if (group.empty() || (has_subcommands(c) && first_word(c->words) == group))
      std::fprintf(to, "  %-15.*s %.*s\n", static_cast<int>(c->words.size()), c->words.data(),
                   static_cast<int>(c->summary.size()), c->summary.data());
}

void print_overview(std::FILE* to) {
  std::fprintf(to, "usage: kelc COMMAND [ARGUMENTS] [--root DIR]\n\n"
                   "Drives the emulated machine of a root folder (default $KELC_ROOT,\n"
                   "else ~/.local/state/kelc) and its controllers.\n\ncommands:\n");
  print_commands(to, {});
  std::fprintf(to, "\n'kelc COMMAND --help' tells more about each. Exit status: 0 done,\n"
                   "1 the controller, manager or machine failed, 2 wrong usage.\n");
}

// A word that starts several commands ("machine", "reg").
bool is_group(std::string_view word) {
  for (const Command* c : kCommands)
    if (has_subcommands(c) && first_word(c->words) == word) return true;
  return false;
}

// The command whose words start the arguments, and how many words it took.
const Command* find_command(const std::vector<std::string>& args, size_t& used) {
  // A one-word command matches args[0] alone, a two-word command needs args[0] and args[1]; used
  // is written only on a match, e.g. "reg set ..." gives used = 2.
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

// No command matched: help for a group, else the nearest command named.
int no_such_command(const std::vector<std::string>& args) {
  std::vector<std::string_view> candidates;
  // A known group word with no matching second word is answered here and never falls through to
  // the whole-command suggestion below.
  if (is_group(args[0])) {
    const std::string_view group = args[0];
    if (args.size() > 1 && (args[1] == "--help" || args[1] == "-h")) {
      std::printf("usage: kelc %s SUBCOMMAND [ARGUMENTS] [--root DIR]\n\nsubcommands:\n", args[0].c_str());
      print_commands(stdout, group);
      std::printf("\n'kelc %s SUBCOMMAND --help' tells more about each.\n", args[0].c_str());
      return kelc::cli::kExitOk;
    }
    for (const Command* c : kCommands)
      if (has_subcommands(c) && first_word(c->words) == group) candidates.push_back(c->words.substr(group.size() + 1));
    // With no second word, or an option in its place, there is nothing to correct, so the group's
    // subcommands are listed instead.
    if (args.size() == 1 || args[1].starts_with("-")) {
      std::fprintf(stderr, "kelc %s: which one?\n", args[0].c_str());
      print_commands(stderr, group);
    } else {
      std::fprintf(stderr, "kelc %s: unknown subcommand \"%s\"; did you mean \"%s %s\"? 'kelc %s --help' lists them\n",
                   args[0].c_str(), args[1].c_str(), args[0].c_str(),
                   kelc::cli::nearest_word(args[1], candidates).c_str(), args[0].c_str());
    }
    return kelc::cli::kExitUsage;
  }
  // Each first word goes in once, so "machine" is one candidate although three commands begin with
  // it.
  for (const Command* c : kCommands)
    if (std::find(candidates.begin(), candidates.end(), first_word(c->words)) == candidates.end())
      candidates.push_back(first_word(c->words));
  std::fprintf(stderr, "kelc: unknown command \"%s\"; did you mean \"%s\"? 'kelc --help' lists the commands\n",
               args[0].c_str(), kelc::cli::nearest_word(args[0], candidates).c_str());
  return kelc::cli::kExitUsage;
}

// Scanning stops at "--", so a "--help" after it reaches the command as an ordinary argument.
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
  // Each leading "--root DIR" pair, or a single word such as "--root=DIR", is moved behind the
  // rest so find_command sees the command words first: "--root /r machine up" becomes "machine up
  // --root /r". A lone "--root" with nothing after it moves as one word.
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
  // No arguments at all counts as wrong usage and the overview goes to stderr; an explicit help
  // request prints it on stdout and succeeds.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    print_overview(args.empty() ? stderr : stdout);
    return args.empty() ? kelc::cli::kExitUsage : kelc::cli::kExitOk;
  }
  size_t used = 0;
  const Command* command = find_command(args, used);
  if (!command) return no_such_command(args);
  const std::vector<std::string> rest(args.begin() + static_cast<long>(used), args.end());
  if (asks_for_help(rest)) {
    std::fwrite(command->usage.data(), 1, command->usage.size(), stdout);
    return kelc::cli::kExitOk;
  }
  // A std::string copy of the words gives the NUL-terminated text that the %s in the error
  // messages below needs.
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
