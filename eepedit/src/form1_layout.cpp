// The controls of Form1, their captions and their places in twips.
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <qtkit/twips.h>

#include "form1.h"
#include "picture_box.h"

namespace romsmith {
namespace {

// The window's width; its height changes with the analysis panel.
constexpr int kFormWidth = 7860;
// P1's drawing area, which sets the scale of the calibration picture.
constexpr int kPictureWidth = 4800;
// P1 is placed at exactly kPictureWidth by kPictureHeight twips, and PictureBox gets the same two
// numbers as its scale. A mark drawn in picture twips therefore lands where the layout puts the
// same twips.
constexpr int kPictureHeight = 3300;

// Builds a widget from the given arguments with the parent added last, so Qt's parent ownership
// deletes it with the form. It sets the object name from a Latin-1 text, and each name below
// matches the member it is stored in.
template <typename Widget, typename... Args>
Widget* make(QWidget* parent, const char* name, Args&&... args) {
  auto* widget = new Widget(std::forward<Args>(args)..., parent);
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

void Form1::build_controls() {
  // Every place() below converts left, top, width and height from twips to pixels at this form's
  // screen scale. At 96 DPI, for example, 4800 twips becomes 320 px.
  const qtkit::Twips t = qtkit::Twips::of(*this);
  setWindowTitle(QStringLiteral("NVT  EEPROM Utility (63Position)   [ Version : 3.1 ]"));
  // Uses form_height_ as it stands on entry. The set_form_height call at the end repeats the
  // resize and also sets the panel's visibility.
  setFixedSize(t.px(kFormWidth), t.px(form_height_));

  Label2 = make<QLabel>(this, "Label2", QStringLiteral("Velqor Utility for EEP Control"));
  QFont heading = Label2->font();
  heading.setBold(true);
  Label2->setFont(heading);
  t.place(*Label2, 120, 60, 4800, 300);

  List1 = make<QListWidget>(this, "List1");
  List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  List1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  t.place(*List1, 120, 420, 4800, 4560);

  // Each main button is 1200 by 375 twips, and all of them stand in the one column at left 5100.
  const auto button = [&](const char* name, const char* caption, int left, int top) {
    auto* b = make<QPushButton>(this, name, QString::fromLatin1(caption));
    t.place(*b, left, top, 1200, 375);
    return b;
  };
  Command2 = button("Command2", "Read  EEP", 5100, 420);
  Command7 = button("Command7", "Write EEP", 5100, 840);
  Command12 = button("Command12", "Write Sel", 5100, 1260);
  Command5 = button("Command5", "Load", 5100, 1740);
  Command6 = button("Command6", "Save", 5100, 2160);
  Command10 = button("Command10", "Memory", 5100, 2640);
  Command11 = button("Command11", "Compare", 5100, 3060);
  Command1 = button("Command1", "Device", 5100, 3540);
  Command4 = button("Command4", "Exit", 5100, 4560);
  // Memory and Compare start disabled. A successful Load later enables Memory (Command10).
  Command10->setEnabled(false);
  Command11->setEnabled(false);

  Label4 = make<QLabel>(this, "Label4", QStringLiteral("CheckSum"));
  t.place(*Label4, 6420, 420, 1260, 255);
  Label10 = make<QLabel>(this, "Label10");
  Label10->setFrameStyle(QFrame::Box | QFrame::Plain);
  Label10->setAlignment(Qt::AlignCenter);
  t.place(*Label10, 6420, 690, 1260, 300);
  Label3 = make<QLabel>(this, "Label3");
  Label3->setWordWrap(true);
  t.place(*Label3, 6420, 1080, 1260, 600);
  Label8 = make<QLabel>(this, "Label8");
  Label8->setWordWrap(true);
  t.place(*Label8, 6420, 2640, 1260, 600);
  Check1 = make<QCheckBox>(this, "Check1");
  t.place(*Check1, 6420, 3600, 255, 255);
  Combo1 = make<QComboBox>(this, "Combo1");
  t.place(*Combo1, 6720, 3540, 960, 375);
  Combo1->hide();
  Label5 = make<QLabel>(this, "Label5");
  t.place(*Label5, 6420, 4080, 1260, 300);
  Label5->hide();
  Label1 = make<QLabel>(this, "Label1", QStringLiteral("Please wait a moment  !!"));
  Label1->setStyleSheet(QStringLiteral("color: red"));
  t.place(*Label1, 120, 5040, 4800, 300);
  Label1->hide();

  // Starts with no rows and two read-only columns. It shares List1's top-left corner (120, 420)
  // and stays hidden until shown.
  Grid1 = make<QTableWidget>(this, "Grid1", 0, 2);
  Grid1->setHorizontalHeaderLabels({QStringLiteral(" No"), QStringLiteral(" Device")});
  Grid1->verticalHeader()->hide();
  Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid1->setColumnWidth(0, t.px(600));
  Grid1->setColumnWidth(1, t.px(5800));
  t.place(*Grid1, 120, 420, 6600, 2400);
  Grid1->hide();

  Frame1 = make<QGroupBox>(this, "Frame1", QStringLiteral("Edit EPP  (Hex.)"));
  t.place(*Frame1, 600, 1500, 3900, 1620);
  const char* captions[] = {"Address", "High byte", "Low byte"};
  for (int i = 0; i < 3; ++i) {
    // All three labels share the name "Label7" and are told apart by their "Index" property, 0 to
    // 2. Their tops, 300 + 420·i, come out as 300, 720 and 1140 twips, beside Label6, Text1 and
    // Text2.
    Label7[i] = make<QLabel>(Frame1, "Label7", QString::fromLatin1(captions[i]));
    Label7[i]->setProperty("Index", i);
    t.place(*Label7[i], 120, 300 + 420 * i, 1080, 300);
  }
  Label6 = make<QLabel>(Frame1, "Label6");
  t.place(*Label6, 1320, 300, 600, 300);
  Text1 = make<QLineEdit>(Frame1, "Text1");
  t.place(*Text1, 1320, 690, 600, 345);
  Text2 = make<QLineEdit>(Frame1, "Text2");
  t.place(*Text2, 1320, 1110, 600, 345);
  Command8 = make<QPushButton>(Frame1, "Command8", QStringLiteral("Confirm"));
  t.place(*Command8, 2280, 675, 1440, 375);
  Command9 = make<QPushButton>(Frame1, "Command9", QStringLiteral("Cancel"));
  t.place(*Command9, 2280, 1095, 1440, 375);
  // The boxes lie over the list: they paint their own background, so the
  // list lines do not show through.
  Frame1->setAutoFillBackground(true);
  Frame1->hide();

  Frame2 = make<QGroupBox>(this, "Frame2", QStringLiteral("PassWord"));
  t.place(*Frame2, 1200, 3600, 2400, 780);
  Text3 = make<QLineEdit>(Frame2, "Text3");
  Text3->setEchoMode(QLineEdit::Password);
  t.place(*Text3, 120, 330, 2160, 345);
  Frame2->setAutoFillBackground(true);
  Frame2->hide();

  // PictureBox takes the parent first and then its twip scale, so it is built directly instead of
  // through make().
  P1 = new PictureBox(this, kPictureWidth, kPictureHeight);
  P1->setObjectName(QStringLiteral("P1"));
  t.place(*P1, 120, 5460, kPictureWidth, kPictureHeight);
  Frame3 = make<QGroupBox>(this, "Frame3", QString());
  t.place(*Frame3, 5040, 5400, 2700, 3720);
  for (int i = 0; i < 12; ++i) {
    Label9[i] = make<QLabel>(Frame3, "Label9");
    Label9[i]->setProperty("Index", i);
    Label9[i]->setAutoFillBackground(true);
    // The tops run 210 + 255·i, so row 11 starts at 3015 and ends at 3255 twips. That is just
    // above Command13 at 3300.
    t.place(*Label9[i], 90, 210 + 255 * i, 2520, 240);
  }
  Command13 = make<QPushButton>(Frame3, "Command13", QStringLiteral("Cancel"));
  t.place(*Command13, 1380, 3300, 1200, 345);
  // Applies the starting height again so that P1 and Frame3 get their first visibility.
  set_form_height(form_height_);
}

// Stores the height first, then resizes the fixed window. After that it shows or hides P1 and
// Frame3 together, following panel_open().
void Form1::set_form_height(int twips) {
  form_height_ = twips;
  const qtkit::Twips t = qtkit::Twips::of(*this);
  setFixedSize(t.px(kFormWidth), t.px(twips));
  // The collapsed heights count the caption bar, which this window's height
  // does not: the panel is hidden, not just cut off, so no sliver shows.
  P1->setVisible(panel_open());
  Frame3->setVisible(panel_open());
}

}  // namespace romsmith
