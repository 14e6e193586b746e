// The companion program (kelc-companion) running beside a test: its window
// of class "RightClick" titled "RClick" records every message it is sent.
#pragma once

#include <string>
#include <vector>

#include "run_program.h"
#include "test_machine.h"

namespace kelapi::test {

class CompanionProgram {
 public:
  // Starts the program and waits until its window is registered.
  explicit CompanionProgram(const kelc::test::TestMachine& machine);

  // What the window was told, one line each ("copydata 222", "show 5", ...).
  std::vector<std::string> messages() const;

 private:
  const kelc::test::TestMachine& machine_;
  kelc::test::BackgroundProgram program_;
};

}  // namespace kelapi::test
