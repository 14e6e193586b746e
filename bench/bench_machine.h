// The machine the benchmarks measure: a linked USB controller on the real
// clock in a temporary root, up once for the whole run.
#pragma once

#include <filesystem>

namespace kelc::bench {

class BenchMachine {
 public:
  BenchMachine();
  ~BenchMachine();
  BenchMachine(const BenchMachine&) = delete;
  BenchMachine& operator=(const BenchMachine&) = delete;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// Brought up on first use and down when the program ends.
const BenchMachine& shared_machine();

}  // namespace kelc::bench
