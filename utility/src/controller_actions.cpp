// The actions that talk to the firmware directly: the sensitivity change,
// "Defaults", "Reset" and the Advance-tab "Confirm".
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>

#include <algorithm>
#include <string>

#include <protocol/connection.h>
#include <protocol/exchange.h>
#include <protocol/frames.h>
#include <protocol/wait.h>

#include "busy_scope.h"
#include "frm_main.h"
#include <kelapi/binding.h>
#include "text_file.h"

namespace panelora {

using kelc::protocol::Channel;
using kelc::protocol::Connection;
using kelc::protocol::Reply;
using kelc::protocol::buildcmd;
using kelc::protocol::buildgp;
using kelc::protocol::buildsp;
using kelc::protocol::hex2;
using kelc::protocol::waitms;

namespace {

// Each loop below stops at its first good reply; after ten failures it gives up without a message.
constexpr int kSensitivityAttempts = 10;
constexpr int kHighestSensitivity = 4;
// Confirm writes parameter 9F and the 98 flags only from this firmware version on.
constexpr std::int16_t kNoiseLevelsFromVersion = 32110;

// Unlike acknowledges_exactly, this also passes longer replies, as long as they hold at least
// three bytes and acknowledges accepts them.
bool acknowledged_with_at_least_three(const Reply& reply) { return reply.count >= 3 && acknowledges(reply); }

// A negative number is clamped to 0 before hex2.
std::string byte_digits(long value) { return hex2(static_cast<unsigned>(std::clamp(value, 0L, 0xFFFL))); }

long shown_number(const QLabel& label) { return leading_number(label.text().toStdString()); }

}  // namespace

// Ignored unless armed and a row from 0 to 4 is chosen. Sends the sensitivity frame, then "R",
// each until acknowledged, and restores the report mode at the end; row 2 builds "SP9C0280".
void frmMain::lstSensitivity_Click() {
  const int entry = lstSensitivity->currentRow();
  if (armed == 0 || entry < 0 || entry > kHighestSensitivity) return;
  module1.ctrlname = module1.selectedController();
  Connection connection(module1.ctrlname);
  Channel channel(connection.handle());

  // Flush before each write: a flush after it would throw away the reply of
  // a controller that answers within the flush's own round trip.
  const std::string frame = std::string("SP9C0") + static_cast<char>('0' + entry) + "80";
  for (int attempt = 1; attempt <= kSensitivityAttempts; ++attempt) {
    buildcmd(frame);
    if (acknowledged_with_at_least_three(channel.plain(250, 3))) break;
  }
  for (int attempt = 1; attempt <= kSensitivityAttempts; ++attempt) {
    buildcmd("R");
    if (acknowledges_exactly(channel.plain(250, 3))) break;
  }
  kelapi::bound::SetReportMode(connection.handle(), rptmode);
}

namespace {

// Flush, send, wait 300 ms, read; once more without a flush when the reply
// is not exactly the acknowledge.
bool acknowledged_within_two_tries(Channel& channel, const char* command) {
  channel.flush();
  buildcmd(command);
  if (acknowledges_exactly(channel.send(300, 10))) return true;
  return acknowledges_exactly(channel.send(300, 10));
}

}  // namespace

void frmMain::cmdDefaults_Click() {
  Connection connection(module1.ctrlname);
  Channel channel(connection.handle());
  if (acknowledged_within_two_tries(channel, "RD")) {
    kelapi::bound::SetReportMode(connection.handle(), rptmode);
    module1.showMessage(8, 15);
  } else {
    module1.showMessage(9, 15);
  }
  kelapi::bound::SetReportMode(connection.handle(), rptmode);
}

void frmMain::cmdReset_Click() {
  // A click that arrives while busy is nonzero does nothing.
  if (busy != 0) return;
  const BusyScope working(busy);
  Connection connection(module1.ctrlname);
  Channel channel(connection.handle());
  if (acknowledged_within_two_tries(channel, "R")) {
    kelapi::bound::SetReportMode(connection.handle(), rptmode);
    module1.showMessage(10, 15);
  } else {
    module1.showMessage(11, 15);
  }
  kelapi::bound::SetReportMode(connection.handle(), rptmode);
}

void frmMain::cmdAdvConfirm_Click() {
  Connection connection(module1.ctrlname);
  Channel channel(connection.handle());
  // The reply is read but not checked; the final message reads lastres after the last exchange.
  auto write_parameter = [&channel](const char* address, const std::string& high, const std::string& low) {
    buildsp(address, high, low);
    channel.send(300, 10);
  };
  // Both values are read once and used in both writes of parameter 01.
  const std::string measure_time = byte_digits(shown_number(*measTime.value));
  const std::string in_focus = byte_digits(shown_number(*inFocus.value));
  write_parameter("01", measure_time, in_focus);
  // A high byte identification could not read stays as the controller has it.
  if (!module1.hi03.empty()) write_parameter("03", module1.hi03, byte_digits(shown_number(*outFocus.value)));
  if (!module1.hi05.empty()) write_parameter("05", module1.hi05, byte_digits(shown_number(*measDelay.value)));
  write_parameter("01", measure_time, in_focus);
  // PL is sent without reading a reply, and the 600 ms wait comes before the next exchange.
  buildcmd("PL");
  channel.write();
  waitms(600);

  if (module1.firmwareVersion() >= kNoiseLevelsFromVersion) {
    // 9F is written only when both boxes show more than one character.
    if (noiseLevel.value->text().size() > 1 && accLevel.value->text().size() > 1)
      write_parameter("9F", byte_digits(shown_number(*noiseLevel.value)), byte_digits(shown_number(*accLevel.value)));
    buildcmd("ii");
    const int capability = capability_number(channel.plain(300, 10));
    // The 98 flags are touched only when the "ii" reply gives a capability of 4 or more, and only
    // when 98 reads back as a parameter reply.
    if (capability >= 4) {
      buildgp("98");
      channel.flush();
      Reply reply = channel.send(300, 10);
      if (is_parameter_reply(reply)) {
        const auto word = decode_parameter(reply);
        // The low byte's two lowest bits are rebuilt from the check boxes, with bit 1 for the acc
        // flag and bit 0 for the noise flag: a low byte of 23 becomes 20, then 23 again with both
        // boxes checked. The high byte goes back unchanged.
        int low = word.low - word.low % 4;
        if (chkAccFlag->isChecked()) low += 2;
        if (chkNoiseFlag->isChecked()) low += 1;
        write_parameter("98", hex2(word.high), hex2(static_cast<unsigned>(low)));
      }
    }
  }
  // Shows message 6 when lastres is nonzero, otherwise 7; fixpending is cleared either way.
  module1.showMessage(kelc::protocol::lastres() != 0 ? 6 : 7);
  fixpending = 0;
}

}  // namespace panelora
