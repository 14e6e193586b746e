#include "qtkit/qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QString>

namespace qtkit {
namespace {

QString from_single_byte(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A folder is a file name as the system spells it, as the chosen names come
// back: local 8-bit text, so a folder once returned opens again.
QString from_file_name(std::string_view name) {
  return QString::fromLocal8Bit(name.data(), static_cast<qsizetype>(name.size()));
}

// "(*.cal) |*.cal" -> "(*.cal)": a description that already shows the
// patterns in brackets is the whole label; any other gets them appended.
QString name_filter(std::string_view filter) {
  const QString text = from_single_byte(filter);
  const qsizetype bar = text.indexOf(u'|');
  if (bar < 0) return text;
  const QString description = text.left(bar).trimmed();
  const QString patterns = QStringLiteral("(") + text.mid(bar + 1).trimmed() + u')';
  if (description == patterns) return description;
  return description.isEmpty() ? patterns : description + u' ' + patterns;
}

}  // namespace

Answer QtDialogs::message(std::string_view text, std::string_view caption, Buttons buttons) {
  QMessageBox box(owner_);
  box.setWindowTitle(from_single_byte(caption));
  box.setText(from_single_byte(text));
  switch (buttons) {
    case Buttons::ok:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case Buttons::ok_cancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case Buttons::yes_no:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
  }
  switch (box.exec()) {
    case QMessageBox::Yes:
      return Answer::yes;
    case QMessageBox::No:
      return Answer::no;
    case QMessageBox::Cancel:
      return Answer::cancel;
    default:
      return buttons == Buttons::yes_no ? Answer::no : Answer::ok;
  }
}

std::string QtDialogs::open_file(std::string_view initial_folder, std::string_view filter) {
  return QFileDialog::getOpenFileName(owner_, {}, from_file_name(initial_folder), name_filter(filter))
      .toLocal8Bit()
      .toStdString();
}

std::string QtDialogs::save_file(std::string_view initial_folder, std::string_view filter) {
  return QFileDialog::getSaveFileName(owner_, {}, from_file_name(initial_folder), name_filter(filter))
      .toLocal8Bit()
      .toStdString();
}

void QtDialogs::beep() { QApplication::beep(); }

}  // namespace qtkit
