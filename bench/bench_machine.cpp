#include "bench_machine.h"

#include "fwemu/description.h"
#include "kelc/host.h"
#include "kelc/machine.h"

#include <stdlib.h>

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
    machine::up(root_, description, machine::own_bin_dir(), options);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    throw;
  }
}

BenchMachine::~BenchMachine() {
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

}  // namespace kelc::bench
