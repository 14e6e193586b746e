// The machine the outside programs' tests run on, and what a test needs to
// check the controller's side: a panel description, the controller's words,
// the frames it received, and the raw point a mounted panel gives.
#pragma once

#include <nlohmann/json.hpp>

#include <QPointF>

#include <string>
#include <vector>

#include <test_machine.h>

namespace outside::test {

// Linked USB_DEVICE0 (with the panel given) and linked RS232_DEVICE0.
std::string machine_with_panel(const nlohmann::json& panel = nlohmann::json::object());

// Words 0..63 as the controller holds them now.
std::vector<int> eeprom_words(const kelc::test::TestMachine& machine, const std::string& controller = "USB_DEVICE0");

// Slot s of the stored calibration table: words 1 + 2s (x) and 2 + 2s (y).
struct RawPair {
  int x = 0;
  int y = 0;
};
RawPair stored_slot(const std::vector<int>& words, int slot);

// The raw point a panel mounted as described gives at a desktop point of a
// display at `origin` sized `width` x `height` — worked out here on its own,
// so the firmware's arithmetic is checked, not repeated.
RawPair expected_raw(const nlohmann::json& panel, QPointF origin, int width, int height, QPointF desktop);

// How many of the controller's received frames carry this command
// ("SP", "PL", "GP"), since the frames were last cleared.
int frames_received(const kelc::test::TestMachine& machine, const std::string& controller, const std::string& command);

// Makes the machine's displays: the first one the size of the offscreen
// screen at (0, 0), then the others as given.
struct ExtraDisplay {
  int left, top, width, height;
};
void set_displays(const std::vector<ExtraDisplay>& extra = {});

}  // namespace outside::test
