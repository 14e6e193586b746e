// A machine that kelc brought up, for the controller commands: a linked USB
// and a linked RS232 controller with the companion window and the suite's
// settings key, and what the tests look at: frame logs and EEPROM words.
#pragma once

#include "scratch_root.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kelc::test {

class KelcControllerMachine : public ::testing::Test {
 protected:
  // Machine up from the description; frame logs cleared afterwards.
  void bring_up(const std::string& description);
  void SetUp() override;

  std::vector<std::string> frames(const std::string& controller) const;
  void clear_frames(const std::string& controller) const;
  // The controller's 64 EEPROM words, asked over its control socket.
  std::vector<std::uint16_t> eeprom(const std::string& controller) const;

  ScratchRoot root;
};

// The linked machine of the fixture, on the virtual clock.
extern const char* const kLinkedKelcMachine;

}  // namespace kelc::test
