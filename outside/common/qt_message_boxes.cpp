/*
 * Gives the host a presenter that shows the library's message boxes as QMessageBox dialogs and
 * returns the Windows button code the library expects.
 */
#include "qt_message_boxes.h"

#include <kelc/message_box.h>

#include <QMessageBox>
#include <QString>

namespace outside {

void install_qt_message_boxes() {
  kelc::set_message_box_presenter([](std::string_view text, std::string_view caption, UINT type) {
    // Text and caption are read in the local 8-bit encoding.
    const auto q = [](std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); };
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    // The low four bits of the type choose the buttons; any set not listed below, such as MB_OK,
    // gets Ok alone.
    switch (type & 0x0Fu) {
      case MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
      case MB_YESNO: buttons = QMessageBox::Yes | QMessageBox::No; break;
      case MB_YESNOCANCEL: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
      default: break;
    }
    switch (QMessageBox::information(nullptr, q(caption), q(text), buttons)) {
      case QMessageBox::Cancel: return IDCANCEL;
      case QMessageBox::Yes: return IDYES;
      case QMessageBox::No: return IDNO;
      // Ok, and any other button, gives IDOK.
      default: return IDOK;
    }
  });
}

}  // namespace outside
