// nvtmgrd: the touch controllers' device manager (USB or RS232 role).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "daemon.h"
#include "fwemu/description.h"
#include "kelc/host.h"
#include "options.h"

namespace {

// Reads the whole file into a string before parsing. A file that cannot be opened, or a parse
// exception, is reported on stderr and yields nullopt, which makes main exit with 1.
std::optional<fwemu::MachineDescription> read_description(const std::filesystem::path& path) {
  std::ifstream file(path);
  if (!file) {
    std::fprintf(stderr, "nvtmgrd: cannot read the machine description %s\n", path.c_str());
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  try {
    return fwemu::parse_description(text.str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nvtmgrd: %s: %s\n", path.c_str(), e.what());
    return std::nullopt;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<const char*> args(argv + 1, argv + argc);
  const auto parsed = nvtmgr::parse_options(args);
  if (!parsed.options) {
    std::fprintf(stderr, "nvtmgrd: %s\n%s", parsed.error.c_str(), nvtmgr::usage());
    // Exit code 2 marks a command-line error, distinct from 1 for a failure later on.
    return 2;
  }
  const nvtmgr::Options& options = *parsed.options;
  if (options.root) kelc::set_machine_root(*options.root);

  nvtmgr::block_termination_signals();
  const auto description = read_description(kelc::run_dir() / "machine.json");
  if (!description) return 1;
  // Any exception from building or running the daemon ends the process with exit code 1 after a
  // message; a normal return from run gives 0.
  try {
    nvtmgr::Daemon daemon(options, *description);
    daemon.run(options.notify_fd);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nvtmgrd: %s\n", e.what());
    return 1;
  }
  return 0;
}
