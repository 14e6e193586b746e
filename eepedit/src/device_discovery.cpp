// Finding the controllers at load (getctrname) and choosing one in the grid.
#include <QCheckBox>
#include <QTableWidget>

#include <kelapi/binding.h>

#include "form1.h"

namespace romsmith {
namespace {

namespace protocol = kelc::protocol;

constexpr std::string_view kNoDevice = "No device was found";

// "RS232_DEVICE0" / "USB_DEVICE0" out of the name the library lists: from
// the interface part up to the device number after "DEVICE".
std::string short_name(std::string_view name) {
  std::size_t from = name.find("RS232");
  if (from == std::string_view::npos) from = name.find("USB");
  const std::size_t device = name.find("DEVICE");
  if (from == std::string_view::npos || device == std::string_view::npos || device < 3 || device < from) return {};
  return std::string(name.substr(from, device - from + 7));
}

// "Uu" up to three times until more than 5 bytes come back.
bool probe(protocol::Channel channel) {
  Module1::buildcmd("Uu");
  for (int attempt = 0; attempt < 3; ++attempt)
    if (protocol::probe_answered(channel.plain(500, 10))) return true;
  return false;
}

}  // namespace

void Form1::getctrname() {
  controller_count_ = kelapi::bound::GetExistControllers();
  if (controller_count_ == 0) {
    msg(kNoDevice);
    m1_.rsmode = 1;
    return;
  }
  const int count = std::min<int>(controller_count_, kMaxControllers);
  for (int k = 1; k <= count; ++k) {
    char name[21] = {};
    short_names_[k] = kelapi::bound::GetControllerName(static_cast<BYTE>(k), name, 20) ? short_name(name) : "";
  }

  for (int k = 1; k <= count; ++k) {
    m1_.ctrname = short_names_[k];
    m1_.open_controller();
    if (probe(m1_.channel())) answered_ = 1;
    Module1::buildcmd("Uu");
    if (protocol::probe_answered(m1_.channel().plain(300, 10))) break;
    m1_.close_controller();
    Module1::waitms(300);
  }
  // Word 30 of the controller chosen (or the last one tried) is read once;
  // its answer is not used.
  Module1::buildgp("30");
  m1_.channel().plain(160, 10);
  m1_.close_controller();

  Grid1->setRowCount(count);
  for (int k = 1; k <= count; ++k) {
    Grid1->setItem(k - 1, 0, new QTableWidgetItem(QString::number(k)));
    Grid1->setItem(k - 1, 1, new QTableWidgetItem(QString::fromStdString(short_names_[k])));
  }
  m1_.rsmode = 0;
}

void Form1::Grid1_Pick(int row, int column) {
  Busy busy(*this);
  const QTableWidgetItem* cell = Grid1->item(row, column);
  picked_text_ = cell != nullptr ? cell->text() : QString();
  const std::string text = picked_text_.toStdString();
  m1_.open_controller(text);
  if (probe(m1_.channel())) {
    answered_ = 1;
    m1_.ctrname = text;
  }
  m1_.close_controller();

  if (answered_ == 0) {
    m1_.rsmode = 1;
    msg(kNoDevice);
    Grid1->hide();
    return;
  }
  if (m1_.ctrname != text)
    msg("Open Device " + text + " Error");
  else
    msg("Open Controller " + text + " OK");
  m1_.rsmode = 0;
  Check1->setChecked(false);
  Grid1->hide();
}

}  // namespace romsmith
