/*
 * Makes a unique temporary directory as the machine root, points the host library at it and brings
 * the described machine up in the foreground. Destruction takes the machine down and deletes the
 * root.
 */
#include "bench_machine.h"

#include "fwemu/description.h"
#include "kelc/host.h"
#include "kelc/machine.h"

#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace kelc::bench {

namespace fs = std::filesystem;

BenchMachine::BenchMachine(const std::string& description_json) {
  std::string pattern = (fs::temp_directory_path() / "kelc-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a machine root in " + pattern);
  root_ = pattern;
  kelc::set_machine_root(root_);
  const auto description = fwemu::parse_description(description_json);
  machine::UpOptions options;
  options.detach = false;
  try {
    // A throwing constructor never reaches the destructor, so the root is removed here before the
    // exception goes on.
    machine::up(root_, description, machine::own_bin_dir(), options);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    throw;
  }
}

BenchMachine::~BenchMachine() {
  // Errors from shutdown are swallowed because a destructor must not throw, and the root is
  // removed either way.
  try {
    machine::down(root_);
  } catch (...) {
  }
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

const BenchMachine& shared_machine() {
  static const BenchMachine machine;
  return machine;
}

int number_option(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  return fallback;
}

}  // namespace kelc::bench
