// The list and what the user does with it: the rebuild, the edit box, Memory
// and Compare, the keys, the password box and the direct-serial check box.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>
#include <optional>

#include "form1.h"
#include "list_lines.h"

namespace romsmith {
namespace {

constexpr std::string_view kPassword = "kelc";

// Two hexadecimal digits typed into an edit field, blanks around them and
// letter case not counting.
std::optional<std::uint8_t> typed_byte(const QLineEdit& field) {
  const QString text = field.text().trimmed().toUpper();
  if (text.size() != 2) return std::nullopt;
  int value = 0;
  for (const QChar c : text) {
    if (c >= u'0' && c <= u'9')
      value = value * 16 + (c.unicode() - u'0');
    else if (c >= u'A' && c <= u'F')
      value = value * 16 + (c.unicode() - u'A' + 10);
    else
      return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

void Form1::showlist() {
  List1->clear();
  const ByteView view = decimal_view_ == 1 ? ByteView::decimal : ByteView::hex;
  for (int i = kFirstWord; i <= kLastWord; ++i)
    List1->addItem(QString::fromStdString(list_line(i, image_[i], names_[i], view)));
  decimal_view_ = 0;
  checksum();
}

// A read fills its lines in place, so a list rebuilt while it runs still ends
// with one line per word.
void Form1::put_line(int row, const std::string& text) {
  const QString line = QString::fromStdString(text);
  if (row < List1->count())
    List1->item(row)->setText(line);
  else
    List1->addItem(line);
}

void Form1::List1_DblClick() {
  const int row = List1->currentRow();
  if (row < 0 || row >= kLastWord || !List1->item(row)->isSelected() || !edit_unlocked(names_)) return;
  const int word = row + 1;
  Frame1->show();
  Frame1->raise();
  Label6->setText(QString::number(word));
  Text1->setText(QString::fromStdString(byte_text(image_[word].high, ByteView::hex)));
  Text2->setText(QString::fromStdString(byte_text(image_[word].low, ByteView::hex)));
}

void Form1::Command8_Click() {
  // Anything but two hexadecimal digits is refused with the field's message
  // and the box stays open.
  const auto high = typed_byte(*Text1);
  if (!high) {
    msg("Hight Byte Error");
    return;
  }
  const auto low = typed_byte(*Text2);
  if (!low) {
    msg("Low Byte Error");
    return;
  }
  const int word = Label6->text().toInt();
  if (word < kFirstWord || word > kLastWord) return;
  Frame1->hide();
  if (word == kHidSettingWord && (*low & 1) != 0) {
    // The value is refused: stored, it would be written to the controller
    // although the user was told it is wrong.
    msg("NVT mode LowByte Bit0 Error");
    return;
  }
  image_[word] = {*high, *low};
  showlist();
  scroll_to_word(word);
}

// The line of word - 12 at the top, the word's line selected.
void Form1::scroll_to_word(int word) {
  const int top = std::max(word - 12, 0);
  if (QListWidgetItem* item = List1->item(top)) List1->scrollToItem(item, QAbstractItemView::PositionAtTop);
  List1->setCurrentRow(word - 1);
}

void Form1::Command10_Click() {
  if (List1->count() < 31) return;
  if (Label3->text().size() < 4) {
    msg("Load data first !!");
    return;
  }
  reference_ = image_;
  reference_taken_ = 1;
  Label8->setText(Label3->text());
  Command11->setEnabled(true);
}

void Form1::Command11_Click() {
  if (Label8->text().size() < 4) {
    msg("Memory data first !!");
    return;
  }
  showlist();
  const bool aligned = Text3->text().contains(QLatin1String(kPassword.data(), kPassword.size()));
  int last_differing = 0;
  for (int i = kFirstWord; i <= kLastWord && i - 1 < List1->count(); ++i) {
    QListWidgetItem* line = List1->item(i - 1);
    const std::string text = line->text().toStdString();
    if (image_[i] == reference_[i]) {
      if (aligned) line->setText(QString::fromStdString(aligned_equal_line(text)));
    } else {
      line->setText(QString::fromStdString(differing_line(text, reference_[i])));
      last_differing = i;
    }
  }
  if (last_differing != 0) {
    dialogs_.beep();
    scroll_to_word(last_differing);
  }
}

bool Form1::Form_KeyDown(int key, Qt::KeyboardModifiers modifiers, const QWidget* target) {
  const Qt::KeyboardModifiers held = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  const bool ctrl_alone = held == Qt::ControlModifier;
  // A letter typed into one of the text boxes is text, not a command.
  const bool typing = (target == Text1 || target == Text2 || target == Text3) &&
                      !(held & (Qt::ControlModifier | Qt::AltModifier));
  if (key == Qt::Key_X) {
    if (typing) return false;
    lock();
    return true;
  }
  if (key == Qt::Key_A && ctrl_alone) {
    if (Text3->text() != QLatin1String(kPassword.data(), kPassword.size())) {
      if (marker_present()) {
        unlock_by_marker();
      } else {
        Frame2->show();
        Frame2->raise();
        Text3->setFocus();
      }
    }
    return true;
  }
  if (key == Qt::Key_B && ctrl_alone) {
    decimal_view_ = 1;
    showlist();
    return true;
  }
  if (key == Qt::Key_A && !(held & Qt::ControlModifier)) {
    if (typing || !Frame1->isHidden()) return false;
    ana();
    return true;
  }
  return false;
}

void Form1::lock() {
  Text3->clear();
  names_.fill({});
  showlist();
}

void Form1::unlock_by_marker() {
  Text3->setText(QLatin1String(kPassword.data(), kPassword.size()));
  setitem();
  showlist();
}

void Form1::setitem() { names_ = unlocked_position_names(); }

void Form1::Text3_Enter() {
  if (Text3->text() == QLatin1String(kPassword.data(), kPassword.size())) {
    setitem();
    showlist();
  }
  Frame2->hide();
}

void Form1::Check1_Click(bool ticked) {
  if (ticked) {
    m1_.rsmode = 1;
    Combo1->clear();
    for (int port = 1; port <= 8; ++port) Combo1->addItem(QStringLiteral("Com%1").arg(port));
    Combo1->show();
    Combo1->setCurrentIndex(comm1_.comm_port() - 1);
  } else {
    m1_.rsmode = 0;
    Combo1->hide();
  }
}

void Form1::Command1_Click() {
  Grid1->setVisible(Grid1->isHidden());
  Grid1->raise();
}

}  // namespace romsmith
