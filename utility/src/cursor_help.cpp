// The cursor help panel of the Settings tab: instructions from a picture or
// a text file beside the program.
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>

#include <limits>

#include "frm_main.h"
#include "text_file.h"

namespace panelora {

namespace {

// The text box shows CR LF line ends as plain line breaks.
void show_text(QPlainTextEdit& box, const std::string& text) {
  QString shown = QString::fromLatin1(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  box.setPlainText(shown);
}

}  // namespace

void frmMain::Command17_Click() {
  Frame13->show();
  Frame13->raise();
  show_text(*Text4, "\r\n");
  // The text box comes back when an earlier picture is no longer there.
  Image4->hide();
  Text4->show();

  if (const auto picture_file = find_file(folder, "cursor_off.jpg")) {
    const QPixmap picture(QString::fromStdString(picture_file->string()));
    if (!picture.isNull()) {  // an unreadable picture counts as none
      Text4->hide();
      Image4->setPixmap(picture.scaled(Image4->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
      Image4->show();
      return;
    }
  }
  if (const auto text_file = find_file(folder, "cursoroff.txt")) {
    std::string text;
    for (const std::string& line : read_lines(*text_file, std::numeric_limits<std::size_t>::max()))
      text += line + "\r\n";
    Text4->setFont(QFont(QStringLiteral("MS Sans Serif")));
    show_text(*Text4, text);
  }
}

void frmMain::Command18_Click() { Frame13->hide(); }

}  // namespace panelora
