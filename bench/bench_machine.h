// The machine the benchmarks measure, on the real clock in a temporary root:
// by default a linked USB controller, up once for the whole run.
#pragma once

#include <filesystem>
#include <string>

namespace kelc::bench {

// The number after NAME on the command line (--runs 5), or the fallback.
int number_option(int argc, char** argv, const char* name, int fallback);


inline constexpr const char* kLinkedUsb = R"({
  "virtual_clock": false,
  "controllers": [ { "name": "USB_DEVICE0", "attach": "linked" } ]
})";

class BenchMachine {
 public:
  // A machine description (JSON); the default is one linked USB controller.
  explicit BenchMachine(const std::string& description_json = kLinkedUsb);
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
