// kelc dbgview: the machine's debug output (OutputDebugStringA).
#include "arguments.h"
#include "command.h"
#include "follow_file.h"

#include "kelc/host.h"

namespace kelc::cli {

namespace {

// Prints the machine's debug log, found by kelc::debug_log_path(), once or, with --follow, and
// then keeps printing whatever is appended. When following, the log's folder is created first,
// because follow_file watches that folder and throws when it cannot. The command takes no
// positional argument.
int run(std::span<const std::string> args) {
  const Arguments arguments(args, {{"--follow"}}, 0, 0);
  arguments.root();
  const auto log = kelc::debug_log_path();
  if (arguments.flag("--follow")) {
    std::filesystem::create_directories(log.parent_path());
    follow_file(log);
  } else {
    print_file(log);
  }
  return kExitOk;
}

}  // namespace

const Command dbgview_command{
    "dbgview", "print the debug output of the machine's programs",
    "usage: kelc dbgview [--follow] [--root DIR]\n"
    "\n"
    "Prints ROOT/run/debug.log, where OutputDebugStringA of every program of\n"
    "the machine goes. --follow keeps printing new output as it comes\n"
    "(Ctrl-C ends).\n",
    run};

}  // namespace kelc::cli
