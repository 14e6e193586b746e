/*
 * Builds and inspects the machine the outside programs' tests run on: a JSON description with a
 * linked USB controller, optionally carrying a panel, and a linked RS232 controller; the USB
 * controller's EEPROM words read through the machine's control channel; slots of the calibration
 * table inside those words; the raw point a panel should report; a count of received frames for
 * one command; and the display layout. expected_raw works only from the panel JSON, so tests can
 * compare its result with what the firmware stored.
 */
#include "outside_machine.h"

#include <kelc/host.h>

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <stdexcept>

namespace outside::test {

using nlohmann::json;

std::string machine_with_panel(const json& panel) {
  json usb{{"name", "USB_DEVICE0"}, {"interface", "usb"}, {"attach", "linked"}, {"pid", "1000"}};
  // An empty panel object leaves the "panel" key out entirely.
  if (!panel.empty()) usb["panel"] = panel;
  const json rs232{{"name", "RS232_DEVICE0"}, {"interface", "rs232"}, {"attach", "linked"}, {"com", 1}};
  return json{{"numbering", "current"}, {"virtual_clock", true}, {"controllers", {usb, rs232}}}.dump();
}

std::vector<int> eeprom_words(const kelc::test::TestMachine& machine, const std::string& controller) {
  const json answer = machine.control(controller, {{"cmd", "eeprom"}});
  // A missing "ok" counts as a failure, the same as false.
  if (answer.value("ok", false) != true) throw std::runtime_error("no EEPROM from " + controller + ": " + answer.dump());
  return answer.at("words").get<std::vector<int>>();
}

RawPair stored_slot(const std::vector<int>& words, int slot) {
  // Word 0 comes before the table: slot 0 is words 1 and 2, slot 3 is words 7 and 8, and at()
  // throws for a slot past the words.
  return {words.at(static_cast<size_t>(1 + 2 * slot)), words.at(static_cast<size_t>(2 + 2 * slot))};
}

RawPair expected_raw(const json& panel, QPointF origin, int width, int height, QPointF desktop) {
  // u and v run from 0 at a display's first pixel to 1 at its last; with width 1920 and origin x
  // 0, desktop x 959.5 gives u 0.5.
  const double u = (desktop.x() - origin.x()) / (width - 1);
  const double v = (desktop.y() - origin.y()) / (height - 1);
  // The panel's own axes once it is turned clockwise by quarter turns.
  const int rotation = panel.value("rotation", 0);
  const double px = rotation == 0 ? u : rotation == 1 ? v : rotation == 2 ? 1 - u : 1 - v;
  const double py = rotation == 0 ? v : rotation == 1 ? 1 - u : rotation == 2 ? 1 - v : u;
  // With rotation 0, scale 1 and offset 0, u 0.5 gives lround(2047.5) = 2048; rotation 1 uses v
  // for x and 1-u for y.
  return {static_cast<int>(std::lround(panel.value("x_offset", 0.0) + panel.value("x_scale", 1.0) * 4095 * px)),
          static_cast<int>(std::lround(panel.value("y_offset", 0.0) + panel.value("y_scale", 1.0) * 4095 * py))};
}

int frames_received(const kelc::test::TestMachine& machine, const std::string& controller, const std::string& command) {
  // A received frame's line: "<controller> rx 01 <command bytes> ... 0D".
  std::string start = controller + " rx 01";
  // Command bytes are written as upper-case hex pairs, so "SP" becomes " 53 50" after "rx 01".
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : command) {
    start += ' ';
    start += kHex[static_cast<unsigned char>(c) >> 4];
    start += kHex[static_cast<unsigned char>(c) & 0xF];
  }
  int count = 0;
  for (const std::string& line : machine.frames(controller))
    if (line.starts_with(start)) ++count;
  return count;
}

void set_displays(const std::vector<ExtraDisplay>& extra) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The first display always takes the primary screen's size at (0, 0) and is the only one passed
  // as true.
  std::vector<kelc::DisplayRect> layout{{0, 0, screen.width(), screen.height(), true}};
  for (const ExtraDisplay& d : extra) layout.push_back({d.left, d.top, d.width, d.height, false});
  std::string error;
  if (!kelc::set_display_layout(layout, &error)) throw std::runtime_error("display layout refused: " + error);
}

}  // namespace outside::test
