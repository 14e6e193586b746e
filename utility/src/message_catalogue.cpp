/*
 * Builds the numbered message catalogue. default_catalogue copies the built-in texts into a fresh
 * array. loadmsgs returns those defaults when the folder has no message file; otherwise it fills a
 * fresh, all-empty array from the file's lines in order, so the file's texts never mix with the
 * defaults.
 */
#include "message_catalogue.h"

#include "text_file.h"

namespace panelora {
namespace {

// Indices 0..52 of the catalogue; entries above 52 have no built-in text and stay empty strings.
constexpr std::array<const char*, 53> kDefaults{
    "No device was found",
    "Open Controller Error!!",
    "Password Error!!",
    "Value must < 128 !!",
    "Are you sure ?!",
    "Write ok!!",
    "Update OK",
    "Update Error",
    "Controller Restore OK",
    "Controller Restore Error",
    "Controller Reset OK",
    "Controll Reset Error",
    "Remove the Driver(Release Comport) and Exit program?",
    "Restart the computer will Re_Connected again !!",
    "Remove the Driver and Release Comport",
    "Reset Function",
    "Set Calibration Row Error",
    "Wrong Position, Trial again please",
    "CX command Error",
    "2 pts calibration Function",
    "Calibration ERROR",
    "Clear All Drawing ?",
    "OutSide X,Y Limit",
    "Test Program",
    "Too many points ",
    "Update the pin definition ??",
    "Read Sensor Type Error!!",
    "Update OK ! Re-Connect the the Touch Sensor",
    "Disconnect the connector of touch sensor ",
    "Please set to FORMAT TABLET",
    "Report Rate",
    "Text too long !!",
    "Setting OK",
    "Setting Error",
    "Help/Eixt",
    "Clear Screen",
    "Exit Draw mode",
    "Thin",
    "Thick",
    "Change Color",
    "Toggle Grid",
    "Line mode",
    "Point mode",
    "Save Drawing",
    "Tolerance View",
    "View Drawing",
    "FixCalibration",
    "ESC",
    "AVG Report",
    "Exit Drawing",
    "Width",
    "Are you sure to disable the touch panel !!!",
    "Open already!",
};

}  // namespace

MessageCatalogue default_catalogue() {
  MessageCatalogue catalogue;
  for (std::size_t i = 0; i < kDefaults.size(); ++i) catalogue[i] = kDefaults[i];
  return catalogue;
}

MessageCatalogue loadmsgs(const std::filesystem::path& folder) {
  const auto file = find_file(folder, kMessageFileName);
  if (!file) return default_catalogue();
  MessageCatalogue catalogue;
  // At most kMessageFileLines (100) lines are asked for, so index 100 is filled by neither path; a
  // file of 10 lines fills 0..9 and leaves 10..100 empty.
  const std::vector<std::string> lines = read_lines(*file, kMessageFileLines);
  for (std::size_t i = 0; i < lines.size(); ++i) catalogue[i] = lines[i];
  return catalogue;
}

}  // namespace panelora
