/*
 * Shows the editor's message boxes and file dialogs through Qt, parented to the owner window.
 * Texts cross as Latin-1 for messages and local 8-bit for paths. File filters in "description
 * |pattern" form are turned into Qt name filters.
 */
#include "qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QString>

namespace romsmith {
namespace {

// Latin-1 maps each byte to one character, so no byte sequence fails to convert.
QString from_single_byte(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// "(*.bin) |*.bin" -> "(*.bin)": a description that already shows the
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
  box.setStandardButtons(buttons == Buttons::yes_no ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return Answer::yes;
    case QMessageBox::No:
      return Answer::no;
    // Closing the box without a button counts as "no" for yes/no questions and "ok" otherwise.
    default:
      return buttons == Buttons::yes_no ? Answer::no : Answer::ok;
  }
}

// Returns an empty string when the dialog is cancelled, which callers treat as no choice.
std::string QtDialogs::open_file(std::string_view initial_folder, std::string_view filter) {
  return QFileDialog::getOpenFileName(owner_, {}, QString::fromLocal8Bit(initial_folder.data(),
                                                                        static_cast<qsizetype>(initial_folder.size())),
                                      name_filter(filter))
      .toLocal8Bit()
      .toStdString();
}

std::string QtDialogs::save_file(std::string_view initial_folder, std::string_view filter) {
  return QFileDialog::getSaveFileName(owner_, {}, QString::fromLocal8Bit(initial_folder.data(),
                                                                        static_cast<qsizetype>(initial_folder.size())),
                                      name_filter(filter))
      .toLocal8Bit()
      .toStdString();
}

void QtDialogs::beep() { QApplication::beep(); }

}  // namespace romsmith
