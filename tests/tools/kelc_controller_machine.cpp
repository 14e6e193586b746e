/*
 * Brings up a kelc machine from a JSON description for the controller tests, then gives them its
 * frame logs and EEPROM words. SetUp hands kLinkedKelcMachine to bring_up. bring_up starts the
 * machine through the kelc program, points this process's library at the scratch root and clears
 * both controllers' frame logs. frames, clear_frames and eeprom read from that machine, so they
 * only make sense once bring_up has run.
 */
#include "kelc_controller_machine.h"

#include "kelc/control_socket.h"
#include "kelc/host.h"

#include <nlohmann/json.hpp>

#include <sstream>

namespace kelc::test {

// The firmware and capability values here are what the list test expects kelc list to report back
// for each controller.
const char* const kLinkedKelcMachine = R"({
  "virtual_clock": true,
  "companion": "window",
  "suite_installed": true,
  "controllers": [
    { "name": "USB_DEVICE0", "model": "QXRB7200", "firmware": "V32110", "capability": 4 },
    { "name": "RS232_DEVICE0", "attach": "linked", "com": 1, "model": "QXRB7200", "firmware": "V30100", "capability": 2 }
  ]
})";

void KelcControllerMachine::bring_up(const std::string& description) {
  const auto up = root.kelc({"machine", "up", root.write_file("machine.json", description).string()});
  ASSERT_EQ(up.exit_code, 0) << up.out << up.err;
  // The library in this test process is pointed at the machine that the separate kelc process has
  // just started.
  kelc::set_machine_root(root.path());
  // Clearing after machine up drops the frames left by its own start-up traffic, so each test sees
  // only what it caused.
  for (const char* controller : {"USB_DEVICE0", "RS232_DEVICE0"}) clear_frames(controller);
}

void KelcControllerMachine::SetUp() { bring_up(kLinkedKelcMachine); }

std::vector<std::string> KelcControllerMachine::frames(const std::string& controller) const {
  return root.frames(controller);
}

void KelcControllerMachine::clear_frames(const std::string& controller) const {
  // EXPECT rather than ASSERT: a failed clear is reported, but the calling test goes on.
  EXPECT_EQ(root.kelc({"frames", controller, "--clear"}).exit_code, 0);
}

std::vector<std::uint16_t> KelcControllerMachine::eeprom(const std::string& controller) const {
  const auto answer = nlohmann::json::parse(
      kelc::control_round_trip(kelc::control_socket_path(root.path(), controller), R"({"cmd":"eeprom"})"));
  // at throws when the answer has no words member, and the test then fails on that exception.
  return answer.at("words").get<std::vector<std::uint16_t>>();
}

}  // namespace kelc::test
