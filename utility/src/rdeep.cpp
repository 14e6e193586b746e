// The start-up parameter backup: the touch settings and 35 parameter words
// read from the controller, written to the backup file beside the program.
#include <protocol/connection.h>
#include <protocol/exchange.h>
#include <protocol/frames.h>
#include <protocol/wait.h>

#include "frm_main.h"
#include <kelapi/binding.h>
#include "module1.h"
#include "parameter_backup.h"
#include "text_file.h"

namespace panelora {

using kelc::protocol::Channel;
using kelc::protocol::Connection;
using kelc::protocol::Reply;
using kelc::protocol::buildcmd;
using kelc::protocol::buildgp;
using kelc::protocol::waitms;

namespace {

constexpr unsigned kFirstAddress = 0x81;
constexpr int kParameterReplyLength = 6;
// Errors in a row that end the reading: replies of the wrong length, and
// replies of the right length without their frame bytes.
constexpr int kWrongLengthLimit = 3;
constexpr int kMalformedLimit = 2;

TouchReadings read_touch_settings(int h) {
  namespace api = kelapi::bound;
  TouchReadings r;
  r.reportMode = api::GetReportMode(h);
  r.manualRightClick = api::Get_Manual_RightClick_Status();
  r.soundType = api::Get_Sound_Type();
  r.rightClickTime = api::GetRightClickTime(h);
  r.autoRightClick = api::GetRightClickEnabled(h);
  r.doubleClickSpeed = api::GetDoubleClickSpeed(h);
  r.doubleClickArea = api::GetDoubleClickArea(h);
  r.reportStatus = api::GetReportStatus(h);
  r.upSound = api::GetUpSoundStatus(h);
  r.downSound = api::GetDownSoundStatus(h);
  r.rotation = api::GetRotation(h);
  r.buzzerFrequency = api::Get_BuzzerFreq();
  r.buzzerDuration = api::Get_BuzzerDuration();
  return r;
}

// The 35 words, or nothing when the errors reached their limit. A word
// whose read failed stays 0 0.
std::optional<BackupWords> read_words(Channel& channel) {
  BackupWords words{};
  int errors = 0;
  for (unsigned k = 1; k <= kBackupWords; ++k) {
    buildgp(kelc::protocol::hex2(kFirstAddress + k - 1));
    Reply reply = channel.plain(200, 10);
    if (reply.count != kParameterReplyLength) {
      if (++errors >= kWrongLengthLimit) return std::nullopt;
      continue;
    }
    if (!is_parameter_reply(reply)) {
      if (++errors >= kMalformedLimit) return std::nullopt;
      continue;
    }
    errors = 0;
    words[k - 1] = decode_parameter(reply);
  }
  return words;
}

}  // namespace

void Module1::rdeep() {
  std::optional<BackupWords> words;
  TouchSettings settings;
  {
    Connection connection(ctrlname);
    const int h = connection.handle();
    kelapi::bound::ReopenCOMPort(h);
    settings = normalise(read_touch_settings(h));
    if (!connection.is_open()) {
      form_.dialogs.message("NVT Handler Error! Please select the device again", boxtitle, qtkit::Buttons::ok);
      return;
    }
    Channel channel(h);
    buildcmd("UT");
    channel.send(100, 10);
    buildcmd("MI");
    channel.write();
    waitms(200);
    channel.flush();

    words = read_words(channel);

    waitms(100);
    buildcmd("MS");
    channel.write();
    waitms(100);
    channel.flush();
  }
  if (!words) {
    form_.dialogs.message("Error Reading!!!", boxtitle, qtkit::Buttons::ok);
    return;
  }
  const std::filesystem::path target = backup_target(form_.programFolder);
  if (const auto error = replace_file(target, backup_file_text(*words, settings)))
    form_.dialogs.message("The parameter backup was not written to " + target.string() + ": " + *error, boxtitle,
                          qtkit::Buttons::ok);
}

}  // namespace panelora
