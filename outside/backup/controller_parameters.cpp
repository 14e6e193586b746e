/*
 * Takes and restores a controller's backup: the touch settings through the library's per-handle
 * calls and the numbered parameter words through the command channel. Both paths open the
 * controller by name and take an RS232 port back first. A backup is taken whole or not at all, and
 * reporting is resumed even when a read fails. A restore sends "MI", writes every word, has the
 * controller take them up with "R" and commit them with "PL", then reads each word and setting
 * back. Every mismatch becomes one line in the result's problems.
 */
#include "controller_parameters.h"

#include <kelapi/binding.h>
#include <protocol/connection.h>
#include <protocol/exchange.h>

#include <cstdio>

#include "parameter_access.h"
#include "touch_settings_io.h"

namespace outside {
namespace {

// For example, word 1 at address 0x81 gives "0x81"; eight chars hold the four shown plus the
// terminator with room to spare.
std::string address_text(uint8_t address) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(address));
  return text;
}

// A released RS232 port is taken back first; a USB controller has none.
void take_port_back(const std::string& controller, int handle) {
  // Any name containing "RS232" anywhere counts as a serial controller.
  if (controller.find("RS232") != std::string::npos) kelapi::bound::ReopenCOMPort(handle);
}

// Lets the controller report touches again in the mode the manager keeps.
void resume_reporting(kelc::protocol::Channel& channel, int handle) {
  // A mode in 1..3 is set again, which also lets reports through; any other reading falls back to
  // the plain "MS" command.
  const int mode = kelapi::bound::GetReportMode(handle);
  if (mode >= 1 && mode <= 3) {
    kelapi::bound::SetReportMode(handle, static_cast<BYTE>(mode));
  } else {
    send_command(channel, "MS");
  }
}

}  // namespace

BackupTaken take_backup(const std::string& controller) {
  kelc::protocol::Connection connection(controller);
  if (!connection.is_open()) return {std::nullopt, "controller " + controller + " cannot be opened"};
  const int handle = connection.handle();
  take_port_back(controller, handle);
  BackupContents backup;
  // Read before "MI", through the library rather than the channel.
  backup.settings = read_touch_settings(handle);

  kelc::protocol::Channel channel(handle);
  // Touch reports would mix with the replies.
  send_command(channel, "MI");
  std::string error;
  // k runs from 1 to kBackupWords; word k is read from 0x80 + k into index k - 1. For example, k =
  // 35 reads 0xA3 into words[34].
  for (int k = 1; k <= kBackupWords; ++k) {
    const uint8_t address = backup_word_address(k);
    const auto word = read_parameter(channel, address);
    if (!word) {
      error = "parameter word " + std::to_string(k) + " (" + address_text(address) + ") of " + controller +
              " could not be read";
      // The first unreadable word stops the loop; later words are not tried.
      break;
    }
    backup.words[static_cast<size_t>(k - 1)] = *word;
  }
  // Reached on success and on failure alike, so a failed read does not leave the controller with
  // reports held back.
  resume_reporting(channel, handle);
  if (!error.empty()) return {std::nullopt, error};
  return {backup, {}};
}

RestoreResult restore_backup(const std::string& controller, const BackupContents& backup) {
  RestoreResult result;
  kelc::protocol::Connection connection(controller);
  if (!connection.is_open()) {
    result.problems.push_back("controller " + controller + " cannot be opened");
    return result;
  }
  const int handle = connection.handle();
  take_port_back(controller, handle);
  kelc::protocol::Channel channel(handle);
  // "MI" doubles as the check that the controller answers. If it fails, opened stays false and no
  // word has been sent.
  if (!send_command(channel, "MI")) {
    result.problems.push_back("controller " + controller + " does not answer: nothing was written");
    return result;
  }
  result.opened = true;

  // A word that is not acknowledged is recorded and the loop goes on, so one bad word does not
  // stop the rest.
  for (int k = 1; k <= kBackupWords; ++k) {
    const uint8_t address = backup_word_address(k);
    if (!write_parameter(channel, address, backup.words[static_cast<size_t>(k - 1)]))
      result.problems.push_back("parameter word " + std::to_string(k) + " (" + address_text(address) +
                                ") was not acknowledged");
  }
  // The words went straight into the stored set; "R" makes the working
  // parameters that mirror them (calibration, timing, right-click hold)
  // follow. Only then may "PL" commit: before "R" it would store the old
  // working set over the restored words.
  if (!send_command(channel, "R"))
    result.problems.push_back("the controller did not take the restored words up (R)");
  else if (!send_command(channel, "PL"))
    result.problems.push_back("the controller did not commit the restored words (PL)");
  // Every word is compared after R and PL, whatever the writes reported; the read-back is what
  // decides.
  for (int k = 1; k <= kBackupWords; ++k) {
    const uint8_t address = backup_word_address(k);
    const ParameterWord wanted = backup.words[static_cast<size_t>(k - 1)];
    const auto found = read_parameter(channel, address);
    if (!found)
      result.problems.push_back("parameter word " + std::to_string(k) + " (" + address_text(address) +
                                ") could not be read back");
    else if (*found != wanted)
      result.problems.push_back("parameter word " + std::to_string(k) + " (" + address_text(address) + ") reads " +
                                std::to_string(found->high) + " " + std::to_string(found->low) + " instead of " +
                                std::to_string(wanted.high) + " " + std::to_string(wanted.low));
  }
  // The settings come after the words because the right-click hold time is written only when it
  // differs from what the restored words already set.
  for (std::string& difference : apply_touch_settings(handle, backup.settings))
    result.problems.push_back(std::move(difference));
  return result;
}

}  // namespace outside
