// The controller list and its probe, identification of the model family
// with the Advance-tab parameters, the firmware text and the exit check.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <cstring>
#include <optional>

#include <protocol/connection.h>
#include <protocol/exchange.h>
#include <protocol/frames.h>
#include <protocol/wait.h>

#include "controller_names.h"
#include "frm_main.h"
#include "module1.h"
#include <kelapi/binding.h>

namespace panelora {

using kelc::protocol::Channel;
using kelc::protocol::ParameterWord;
using kelc::protocol::Connection;
using kelc::protocol::Reply;
using kelc::protocol::buildcmd;
using kelc::protocol::buildgp;
using kelc::protocol::waitms;

namespace {

// Timeout for each probe exchange, and also the pause before the third try and after the last one.
constexpr std::uint16_t kProbeWaitMs = 500;
// Firmware below this version gets no ii query, and its noise and accuracy rows are disabled.
constexpr std::int16_t kNoiseLevelsFromVersion = 32110;
// Level bytes outside 20..250 disable their row rather than being clamped: 19 disables it, 20
// shows it.
constexpr int kLevelMinimum = 20;
constexpr int kLevelMaximum = 250;

// Clamps to the bar's own range and shows the clamped number, so label and bar agree: a bar of
// 0..100 given 120 sits at 100 with the label "100".
void set_bar(ScrollBarRow& row, int value) {
  const int clamped = std::clamp(value, row.bar->minimum(), row.bar->maximum());
  row.bar->setValue(clamped);
  row.value->setText(QString::number(clamped));
}

// The bar keeps its last value; only its label is cleared.
void disable_level(ScrollBarRow& row) {
  row.bar->setEnabled(false);
  row.value->clear();
}

void show_level(ScrollBarRow& row, int value) {
  if (value < kLevelMinimum || value > kLevelMaximum) return disable_level(row);
  row.bar->setEnabled(true);
  set_bar(row, value);
}

}  // namespace

// Names are stored at indexes 1..ctrlcount and index 0 is left empty. All entries are cleared
// first so names from an earlier call cannot remain.
void Module1::getctrname() {
  ctrlcount = static_cast<std::uint8_t>(std::min<int>(kelapi::bound::GetExistControllers(), kMaxControllers));
  for (std::string& name : ctrls) name.clear();
  if (ctrlcount == 0) {
    showMessage(0);
    form_.nodevice = 1;
    return;
  }
  for (int i = 1; i <= ctrlcount; ++i) {
    // The zeroed buffer and strnlen keep the name within kMaxControllers bytes even without a
    // terminator. A name whose call returns 0 stays empty.
    char buffer[kMaxControllers + 1] = {};
    if (kelapi::bound::GetControllerName(static_cast<BYTE>(i), buffer, kMaxControllers) != 0)
      ctrls[static_cast<std::size_t>(i)] = controller_name_from(std::string_view(buffer, strnlen(buffer, kMaxControllers)));
  }

  bool answered = false;
  // Probing stops at the first controller that answers, leaving ctrlsel and ctrlname on it. If
  // none answers, they stay on the last one tried.
  for (int i = 1; i <= ctrlcount && !answered; ++i) {
    ctrlsel = static_cast<std::int16_t>(i);
    ctrlname = ctrls[static_cast<std::size_t>(i)];
    answered = probe(i);
  }
  // Controllers that are present but all silent are handled the same as having none.
  if (!answered) {
    showMessage(0);
    form_.nodevice = 1;
    return;
  }
  fillDeviceList();
}

// Up to three "UT" tries; more than 5 bytes back means the controller answers.
bool Module1::probe(int index) {
  // buildcmd sets up the UT frame once, and all three tries reuse it. The last try uses send
  // instead of plain.
  Connection connection(ctrls[static_cast<std::size_t>(index)]);
  Channel channel(connection.handle());
  buildcmd("UT");
  if (probe_answered(channel.plain(kProbeWaitMs, 10))) return true;
  if (probe_answered(channel.plain(kProbeWaitMs, 10))) return true;
  waitms(kProbeWaitMs);
  if (probe_answered(channel.send(kProbeWaitMs, 10))) return true;
  waitms(kProbeWaitMs);
  return false;
}

// Rows are limited by both ctrlcount and the grid's row count, and controller i goes in row i-1.
// The 0-based display number is shown plus one, so 0 reads "No. #1". The connection is scoped so
// it closes before the 150 ms pause.
void Module1::fillDeviceList() {
  QTableWidget& grid = *form_.grdDevices;
  grid.clearContents();
  for (int i = 1; i <= ctrlcount && i <= grid.rowCount(); ++i) {
    const int row = i - 1;
    grid.setItem(row, 0, new QTableWidgetItem(QString::number(i)));
    grid.setItem(row, 1, new QTableWidgetItem(QString::fromLatin1(ctrls[static_cast<std::size_t>(i)])));
    int display = 0;
    {
      Connection connection(ctrls[static_cast<std::size_t>(i)]);
      waitms(100);
      display = kelapi::bound::GetDisplayNumber(connection.handle());
    }
    grid.setItem(row, 2, new QTableWidgetItem(QStringLiteral("No. #%1").arg(display + 1)));
    waitms(150);
  }
}

// A reply shorter than 4 bytes gets one retry after a flush and a 100 ms pause. If it is still
// short, the firmware label is cleared.
void Module1::cmdInfo1() {
  Connection connection(selectedController());
  Channel channel(connection.handle());
  buildcmd("OI");
  channel.flush();
  Reply reply = channel.doubled_send();
  if (reply.count < 4) {
    buildcmd("OI");
    channel.flush();
    waitms(100);
    reply = channel.doubled_send();
  }
  const std::string text = reply.count >= 4 ? firmware_text(reply) : std::string();
  form_.lblFirmware->setText(QString::fromLatin1(text));
}

// Returns 0 when the Uu reply matches and -1 otherwise. It talks to ctrlname, not to
// selectedController().
std::int16_t Module1::conMT() {
  Connection connection(ctrlname);
  Channel channel(connection.handle());
  buildcmd("Uu");
  return uu_matches(channel.plain(100, 10)) ? 0 : -1;
}

// Only the QXRB models return early, so only they keep tab 5 enabled. QXLA is matched by prefix
// and is the only family that shows Command4. QXCA also loses tab 2.
void Module1::showFamily(const std::string& model) {
  frmMain& f = form_;
  if (model == "QXRB7200" || model == "QXRA7000") {
    modelcode = kModelQXRB;
    f.Command4->hide();
    f.lblFamily->setText(QStringLiteral("QXRB"));
    f.layoutToolsForFamily1();
    return;
  }
  if (model.starts_with("QXLA")) {
    modelcode = kModelQXLA;
    f.Command7->hide();
    f.Command19->hide();
    f.cmd5pts->hide();
    f.cmd9pts->hide();
    f.lblFamily->setText(QStringLiteral("QXLA"));
    f.Command4->show();
  } else if (model == "QXCA7000") {
    modelcode = kModelQXCA;
    f.Command4->hide();
    f.lblFamily->setText(QStringLiteral("QXCA"));
    f.tabMain->setTabEnabled(2, false);
  } else {
    modelcode = kModelOther;
    f.Command4->hide();
  }
  f.tabMain->setTabEnabled(5, false);
}

void Module1::readfw() {
  frmMain& f = form_;
  // Cleared first so an unidentified or refused read leaves no values from a previous run.
  hi03.clear();
  hi05.clear();
  Connection connection(ctrlname);
  Channel channel(connection.handle());
  channel.flush();
  buildcmd("MI");
  channel.write();
  waitms(200);

  buildcmd("UT");
  Reply reply = channel.plain(300, 10);
  // Only a reply of exactly 10 bytes is accepted without the one retry.
  if (reply.count != 10) reply = channel.plain(300, 10);

  if (const auto model = model_name(reply)) {
    showFamily(*model);
  } else {
    modelcode = kModelOther;
    f.Command4->hide();
    f.lblFamily->setText(QStringLiteral("? !"));
    f.txtDevice->clear();
    f.Command7->hide();
    f.Command19->hide();
    f.layoutToolsUnidentified();
  }

  // Only the QXRB family reads the Advance parameters.
  if (modelcode == kModelQXRB) readAdvanceParameters(channel);

  f.rptmode = kelapi::bound::GetReportMode(connection.handle());
  const bool valid_mode = f.rptmode >= 1 && f.rptmode <= 3;
  // A mode outside 1..3 is sent as 2, but f.rptmode keeps the value read: a read of 0 sends 2 and
  // leaves rptmode at 0.
  kelapi::bound::SetReportMode(connection.handle(), valid_mode ? f.rptmode : BYTE{2});
}

// Every read is taken only when it has the parameter reply's frame bytes; a
// refused read leaves its controls as they were.
void Module1::readAdvanceParameters(Channel& channel) {
  frmMain& f = form_;
  // Every read flushes first, the read of 01 too: the flush drops replies
  // still owed for earlier frames, so none can pass for this one.
  auto read_parameter = [&channel](const char* address) -> std::optional<ParameterWord> {
    buildgp(address);
    Reply reply = channel.plain(300, 10);
    if (!is_parameter_reply(reply)) return std::nullopt;
    return decode_parameter(reply);
  };

  // The values are only held here; the bars are filled after all four reads.
  const auto p01 = read_parameter("01");
  const auto p03 = read_parameter("03");
  if (p03) hi03 = kelc::protocol::hex2(p03->high);
  // Showing the controller's own sensitivity sends nothing: re-sending it
  // would rewrite its low byte and reset the controller, unasked.
  if (const auto p9c = read_parameter("9C"); p9c && p9c->high < f.lstSensitivity->count()) {
    // Blocks the list's signals while the row is set, which is what keeps the selection from
    // sending anything.
    const QSignalBlocker quiet(f.lstSensitivity);
    f.lstSensitivity->setCurrentRow(p9c->high);
  }
  const auto p05 = read_parameter("05");
  if (p05) hi05 = kelc::protocol::hex2(p05->high);

  // The high byte of 01 is the measurement time and the low byte is in-focus; set_bar clamps both
  // to their bars.
  if (p01) {
    set_bar(f.measTime, p01->high);
    set_bar(f.inFocus, p01->low);
  }
  if (p03) set_bar(f.outFocus, p03->low);
  if (p05) set_bar(f.measDelay, p05->low);
  // Both focus bars are enabled even when their reads were refused.
  f.HScrInfocus->setEnabled(true);
  f.HScrOutfocus->setEnabled(true);

  // The flags stay hidden unless the capability number reaches 4.
  f.chkAccFlag->hide();
  f.chkNoiseFlag->hide();
  if (firmwareVersion() < kNoiseLevelsFromVersion) {
    disable_level(f.noiseLevel);
    disable_level(f.accLevel);
    return;
  }
  buildcmd("ii");
  // Below 2 there are no levels. At 2 or 3 the levels are read but the flags stay hidden. At 4 or
  // more the flags are read too.
  const int capability = capability_number(channel.plain(300, 10));
  if (capability < 2) {
    disable_level(f.noiseLevel);
    disable_level(f.accLevel);
    return;
  }
  if (const auto p9f = read_parameter("9F")) {
    // High byte is the noise level and low byte is the accuracy level, each checked against
    // 20..250 on its own.
    show_level(f.noiseLevel, p9f->high);
    show_level(f.accLevel, p9f->low);
  }
  if (capability >= 4) {
    if (const auto p98 = read_parameter("98")) {
      // Bit 1 is the accuracy flag and bit 0 is the noise flag: a low byte of 0x03 checks both.
      f.chkAccFlag->setChecked((p98->low & 0x02) != 0);
      f.chkNoiseFlag->setChecked((p98->low & 0x01) != 0);
    }
    // Shown even when the 98 read was refused, keeping their earlier check states.
    f.chkAccFlag->show();
    f.chkNoiseFlag->show();
  }
}

}  // namespace panelora
