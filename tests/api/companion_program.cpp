/*
 * Starts kelc-companion with its notifications on descriptor 1 and waits for it to report ready.
 * The window's messages are then read back from run/companion.log under the machine's root.
 */
#include "companion_program.h"

#include <chrono>
#include <fstream>
#include <stdexcept>

namespace kelapi::test {

CompanionProgram::CompanionProgram(const kelc::test::TestMachine& machine)
    : machine_(machine),
      program_(kelc::test::program_path("kelc-companion"), {"--notify-fd", "1"}) {
  // If "ready" does not appear within ten seconds, construction throws with the program's output,
  // so no test runs without the window.
  if (!program_.wait_for_output("ready", std::chrono::seconds(10)))
    throw std::runtime_error("kelc-companion did not come up: " + program_.output());
}

std::vector<std::string> CompanionProgram::messages() const {
  // If the log does not exist yet, the stream fails on the first getline and the list comes back
  // empty.
  std::ifstream in(machine_.root() / "run" / "companion.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace kelapi::test
