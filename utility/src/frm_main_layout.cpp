// The window's controls, their design captions, states and places (twips).
#include "frm_main.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>

#include <qtkit/twips.h>

#include "picture_box.h"

namespace panelora {
namespace {

constexpr int kFormWidth = 8520;
constexpr int kFormHeight = 6780;
// Data rows below the header. grdDevices_Click receives the clicked table row plus one, so table
// row 0 reaches ctrls[1].
constexpr int kDeviceRows = 24;  // with the header row, 25 rows

// Creates a named child of parent. Text is applied only when the widget type has a setText that
// accepts it and the text is not empty, so tab, list, table and plain-text widgets get none.
template <typename Widget>
Widget* make(QWidget& parent, const char* name, const QString& text = {}) {
  auto* widget = new Widget(&parent);
  widget->setObjectName(QString::fromLatin1(name));
  if constexpr (requires { widget->setText(text); }) {
    if (!text.isEmpty()) widget->setText(text);
  }
  return widget;
}

// A captioned group box; radio buttons made inside one form an exclusive group of their own, since
// they share that parent.
QGroupBox* make_frame(QWidget& parent, const char* name, const QString& caption) {
  auto* frame = new QGroupBox(caption, &parent);
  frame->setObjectName(QString::fromLatin1(name));
  return frame;
}

// A framed panel that paints its own background, so when shown over a page it hides the controls
// beneath instead of letting them show through; Frame13, Frame6 and Frame4 lie over other controls
// this way.
QFrame* make_panel(QWidget& parent, const char* name) {
  auto* frame = new QFrame(&parent);
  frame->setObjectName(QString::fromLatin1(name));
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setAutoFillBackground(true);
  return frame;
}

}  // namespace

// Fills every control pointer before connectHandlers runs in the constructor, which reads them
// all.
void frmMain::buildWindow() {
  const qtkit::Twips tw = qtkit::Twips::of(*this);
  designCaption = QStringLiteral("Panelora");
  setWindowTitle(designCaption);
  setFixedSize(tw.px(kFormWidth), tw.px(kFormHeight));

  tabMain = make<QTabWidget>(*this, "tabMain");
  tw.place(*tabMain, 120, 120, 8280, 5940);
  // The page order fixes the tab indexes used elsewhere: 0 General, 1 Settings, 2 Parameter, 3
  // Tools, 4 Device, 5 Advance, as tabMain_Click and eventFilter expect.
  const std::array<const char*, 6> captions{"General", "Settings", "Parameter", "Tools", "Device", "Advance"};
  std::array<QWidget*, 6> pages{};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Pages are made without a parent; addTab hands them to tabMain, which then owns them.
    pages[i] = new QWidget;
    pages[i]->setObjectName(QStringLiteral("tab%1").arg(i));
    tabMain->addTab(pages[i], QString::fromLatin1(captions[i]));
  }
  buildGeneralTab(*pages[0]);
  buildSettingsTab(*pages[1]);
  buildParameterTab(*pages[2]);
  buildToolsTab(*pages[3]);
  buildDeviceTab(*pages[4]);
  buildAdvanceTab(*pages[5]);

  // The loading label and the exit button sit below the tab widget, outside every page, so they
  // show on whichever tab is current.
  lblLoading = make<QLabel>(*this, "lblLoading", QStringLiteral("Loading . . . . "));
  tw.place(*lblLoading, 240, 6240, 4200, 360);
  cmdExit = make<QPushButton>(*this, "cmdExit", QStringLiteral("Exit"));
  tw.place(*cmdExit, 6720, 6180, 1680, 480);
  cmdExit->setEnabled(false);  // enabled once the load step has found a controller
}

// A dark page: autofill is needed for the palette's Window colour to be painted at all. The
// picture label covers the whole page, and the labels made after it stack above it, since later
// siblings draw on top.
void frmMain::buildGeneralTab(QWidget& page) {
  const qtkit::Twips tw = qtkit::Twips::of(*this);
  page.setAutoFillBackground(true);
  QPalette dark = page.palette();
  dark.setColor(QPalette::Window, QColor(36, 44, 66));
  page.setPalette(dark);

  picGeneral = make<QLabel>(page, "picGeneral");
  tw.place(*picGeneral, 0, 0, 8240, 5500);
  picGeneral->setAlignment(Qt::AlignCenter);

  lblTitle = make<QLabel>(page, "lblTitle", QStringLiteral("Touch Panel Utility"));
  tw.place(*lblTitle, 240, 360, 7760, 900);
  lblTitle->setAlignment(Qt::AlignCenter);

  lblFamily = make<QLabel>(page, "lblFamily");
  tw.place(*lblFamily, 240, 1800, 7760, 1200);
  lblFamily->setAlignment(Qt::AlignCenter);
  QFont big = lblFamily->font();
  big.setPointSize(28);
  big.setBold(true);
  lblFamily->setFont(big);
  QPalette family = lblFamily->palette();
  family.setColor(QPalette::WindowText, QColor(250, 250, 180));
  lblFamily->setPalette(family);

  // Made last so it stacks over the title and family labels when shown; it starts hidden.
  picLoading = make<QLabel>(page, "picLoading");
  tw.place(*picLoading, 1320, 600, 5600, 4200);
  picLoading->setAlignment(Qt::AlignCenter);
  picLoading->hide();
}

// Builds the caption, end captions, value label and bar of one row, all named after the bar, for
// HScroll1: lblHScroll1, lblHScroll1Low, lblHScroll1High, lblHScroll1Value. The caller places
// them.
ScrollBarRow frmMain::addBarRow(QWidget& page, const char* bar_name, const QString& caption, const QString& low,
                                const QString& high, int minimum, int maximum, int page_step, int value,
                                int shown_factor) {
  const QString name = QString::fromLatin1(bar_name);
  ScrollBarRow row;
  // Made with an empty name and named afterwards, because the name is put together from bar_name
  // at run time.
  row.caption = make<QLabel>(page, "", caption);
  row.caption->setObjectName(QStringLiteral("lbl") + name);
  row.low_end = make<QLabel>(page, "", low);
  row.low_end->setObjectName(QStringLiteral("lbl") + name + QStringLiteral("Low"));
  row.high_end = make<QLabel>(page, "", high);
  row.high_end->setObjectName(QStringLiteral("lbl") + name + QStringLiteral("High"));
  row.value = make<QLabel>(page, "");
  row.value->setObjectName(QStringLiteral("lbl") + name + QStringLiteral("Value"));
  row.bar = new QScrollBar(Qt::Horizontal, &page);
  row.bar->setObjectName(name);
  row.bar->setRange(minimum, maximum);
  row.bar->setPageStep(page_step);
  row.bar->setValue(value);
  // The value label shows the bar value times shown_factor, now and on every change: a bar at 3
  // with factor 100 reads 300.
  row.value->setText(QString::number(value * shown_factor));
  // The label is the connection's context object, so the connection goes away together with the
  // label.
  connect(row.bar, &QScrollBar::valueChanged, row.value,
          [label = row.value, shown_factor](int v) { label->setText(QString::number(v * shown_factor)); });
  return row;
}

void frmMain::buildSettingsTab(QWidget& page) {
  const qtkit::Twips tw = qtkit::Twips::of(*this);

  Frame1 = make_frame(page, "Frame1", QStringLiteral("Touch Mode"));
  tw.place(*Frame1, 120, 120, 4920, 900);
  const std::array<const char*, 3> modes{"Desk Top", "Drawing", "Button"};
  const std::array<int, 3> mode_left{240, 1680, 3360};
  // All three options share the object name Option3 and are told apart by the index property, 0
  // Desk Top, 1 Drawing, 2 Button, the same index Option3_Click receives.
  for (std::size_t i = 0; i < Option3.size(); ++i) {
    Option3[i] = make<QRadioButton>(*Frame1, "Option3", QString::fromLatin1(modes[i]));
    Option3[i]->setProperty("index", static_cast<int>(i));
    tw.place(*Option3[i], mode_left[i], 420, 1320, 330);
  }

  Frame2 = make_frame(page, "Frame2", QStringLiteral("Right Click Mode"));
  tw.place(*Frame2, 120, 1140, 4920, 1140);
  Check4 = make<QCheckBox>(*Frame2, "Check4", QStringLiteral("Enable Auto Right Click"));
  tw.place(*Check4, 240, 380, 4500, 330);
  Check6 = make<QCheckBox>(*Frame2, "Check6", QStringLiteral("Enable Manual Right Click"));
  tw.place(*Check6, 240, 720, 4500, 330);

  lblRotation = make<QLabel>(page, "lblRotation", QStringLiteral("Rotation :"));
  tw.place(*lblRotation, 240, 2460, 1200, 330);
  // A plain container for the four rotation options: as their common parent it makes them one
  // exclusive group, and their places are relative to it.
  auto* rotations = new QWidget(&page);
  rotations->setObjectName(QStringLiteral("fraRotation"));
  tw.place(*rotations, 1440, 2400, 3600, 450);
  const std::array<const char*, 4> angles{" 0", "90", "180", "270"};
  for (std::size_t i = 0; i < Option2.size(); ++i) {
    Option2[i] = make<QRadioButton>(*rotations, "Option2", QString::fromLatin1(angles[i]));
    Option2[i]->setProperty("index", static_cast<int>(i));
    // Lefts 0, 900, 1800 and 2700 twips inside the container, one 840-wide option per 900-twip
    // step.
    tw.place(*Option2[i], static_cast<int>(i) * 900, 60, 840, 330);
  }

  Check5 = make<QCheckBox>(page, "Check5", QStringLiteral("Disable Touch Panel"));
  tw.place(*Check5, 240, 2940, 4500, 330);
  Check1 = make<QCheckBox>(page, "Check1", QStringLiteral("Enable Touch Up  Sound"));
  tw.place(*Check1, 240, 3360, 4500, 330);
  Check2 = make<QCheckBox>(page, "Check2", QStringLiteral("Enable Touch Down  Sound"));
  tw.place(*Check2, 240, 3720, 4500, 330);
  Command17 = make<QPushButton>(page, "Command17", QStringLiteral("Hide Cursor"));
  tw.place(*Command17, 240, 4260, 2000, 540);

  Frame3 = make_frame(page, "Frame3", QStringLiteral("Sound Mode"));
  tw.place(*Frame3, 5280, 120, 2880, 4680);
  Option4 = make<QRadioButton>(*Frame3, "Option4", QStringLiteral("Buzzer"));
  Option1 = make<QRadioButton>(*Frame3, "Option1", QStringLiteral("Audio"));
  tw.place(*Option4, 360, 720, 1200, 330);
  tw.place(*Option1, 1800, 720, 960, 330);

  // The buzzer frame inside Sound Mode holds the frequency and duration bars and the Set button;
  // placeSoundOptions shows it only in buzzer mode.
  Frame5 = new QFrame(Frame3);
  Frame5->setObjectName(QStringLiteral("Frame5"));
  tw.place(*Frame5, 120, 1200, 2640, 3360);
  // Builds one vertical column 1200 twips wide, with the caption on top and the value label at the
  // bottom showing value times factor. left + 450 centres the 300-wide bar, since (1200 - 300) / 2
  // = 450.
  auto vertical = [&](const char* name, const QString& caption, int left, int minimum, int maximum, int step,
                      int value, int factor) {
    ScrollBarRow row;
    row.caption = make<QLabel>(*Frame5, "", caption);
    row.caption->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(name));
    row.caption->setAlignment(Qt::AlignCenter);
    tw.place(*row.caption, left, 120, 1200, 300);
    row.bar = new QScrollBar(Qt::Vertical, Frame5);
    row.bar->setObjectName(QString::fromLatin1(name));
    row.bar->setRange(minimum, maximum);
    row.bar->setPageStep(step);
    row.bar->setValue(value);
    tw.place(*row.bar, left + 450, 480, 300, 1980);
    row.value = make<QLabel>(*Frame5, "", QString::number(value * factor));
    row.value->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(name) + QStringLiteral("Value"));
    row.value->setAlignment(Qt::AlignCenter);
    tw.place(*row.value, left, 2520, 1200, 300);
    connect(row.bar, &QScrollBar::valueChanged, row.value,
            [label = row.value, factor](int v) { label->setText(QString::number(v * factor)); });
    return row;
  };
  // Frequency runs 2 to 120 shown times 100, so its label starts at 3700 and spans 200 to 12000;
  // duration runs 1 to 25 times 5, so it starts at 25 and spans 5 to 125.
  frequency = vertical("VScroll1", QStringLiteral("Frequency"), 60, 2, 120, 10, 37, 100);
  duration = vertical("VScroll2", QStringLiteral("Duration"), 1380, 1, 25, 2, 5, 5);
  VScroll1 = frequency.bar;
  VScroll2 = duration.bar;
  Command9 = make<QPushButton>(*Frame5, "Command9", QStringLiteral("Set"));
  tw.place(*Command9, 720, 2880, 1200, 420);

  // The cursor help panel covers almost the whole Settings page; Text4 and Image4 share one
  // rectangle, and Command17_Click shows one of them at a time.
  Frame13 = make_panel(page, "Frame13");
  tw.place(*Frame13, 120, 480, 7920, 4320);
  Text4 = make<QPlainTextEdit>(*Frame13, "Text4");
  Text4->setReadOnly(true);
  tw.place(*Text4, 120, 120, 5040, 3960);
  Image4 = make<QLabel>(*Frame13, "Image4");
  Image4->setAlignment(Qt::AlignCenter);
  tw.place(*Image4, 120, 120, 5040, 3960);
  Image4->hide();
  Check3 = make<QCheckBox>(*Frame13, "Check3", QStringLiteral("Enable Double Click"));
  tw.place(*Check3, 5400, 240, 2400, 330);
  Command18 = make<QPushButton>(*Frame13, "Command18", QStringLiteral("OK"));
  tw.place(*Command18, 6600, 3600, 1080, 480);
  // Hidden until Command17 opens it; Command18, a tab change or a mouse press on the panel hides
  // it again.
  Frame13->hide();
}

void frmMain::buildParameterTab(QWidget& page) {
  const qtkit::Twips tw = qtkit::Twips::of(*this);
  Frame7 = make_frame(page, "Frame7", QStringLiteral("Touch Sensitivity"));
  tw.place(*Frame7, 120, 120, 3120, 2520);
  lstSensitivity = make<QListWidget>(*Frame7, "lstSensitivity");
  tw.place(*lstSensitivity, 120, 360, 2880, 2040);

  // Places one row: caption and right-aligned value on the top line, then low caption, bar and
  // high caption 360 twips lower. The bar sits 15 twips further down so its 270-twip height
  // centres on the 300-twip captions.
  auto row = [&](const char* name, const QString& caption, const QString& low, const QString& high, int top,
                 int minimum, int maximum, int step, int value, int factor) {
    ScrollBarRow r = addBarRow(page, name, caption, low, high, minimum, maximum, step, value, factor);
    tw.place(*r.caption, 3480, top, 3240, 300);
    tw.place(*r.value, 6720, top, 1320, 300);
    r.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tw.place(*r.low_end, 3480, top + 360, 720, 300);
    tw.place(*r.bar, 4200, top + 375, 2880, 270);
    tw.place(*r.high_end, 7200, top + 360, 840, 300);
    return r;
  };
  // Initial labels: speed 3 times 100 reads 300, and area 6 reads 6. Right click time reads 150
  // times 8 = 1200, within a shown range of 400 to 1200.
  doubleClickSpeed = row("HScroll1", QStringLiteral("Double Click Speed"), QStringLiteral("Fast"),
                         QStringLiteral("Slow"), 120, 1, 10, 1, 3, 100);
  doubleClickArea = row("HScroll2", QStringLiteral("Double Click Area"), QStringLiteral("Small"),
                        QStringLiteral("Large"), 1020, 1, 6, 1, 6, 1);
  rightClickTime = row("HScrRightClickTime", QStringLiteral("Right Click Response Time"), QStringLiteral("Fast"),
                       QStringLiteral("Slow"), 1920, 50, 150, 8, 150, 8);
  HScroll1 = doubleClickSpeed.bar;
  HScroll2 = doubleClickArea.bar;
  HScrRightClickTime = rightClickTime.bar;

  Command6 = make<QPushButton>(page, "Command6", QStringLiteral("Confirm"));
  tw.place(*Command6, 6240, 2880, 1800, 600);
}

void frmMain::buildToolsTab(QWidget& page) {
  const qtkit::Twips tw = qtkit::Twips::of(*this);
  Command1 = make<QPushButton>(page, "Command1", QStringLiteral("Draw"));
  cmdReset = make<QPushButton>(page, "cmdReset", QStringLiteral("Reset"));
  cmdDefaults = make<QPushButton>(page, "cmdDefaults", QStringLiteral("Defaults"));
  const std::array<const char*, 3> texts{"Make a  free drawing", "Controller Reset", "Restore Defaults"};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    designExplanations[i] = make<QLabel>(page, "", QString::fromLatin1(texts[i]));
    designExplanations[i]->setObjectName(QStringLiteral("lblDesignExplanation%1").arg(i));
    // Two labels per button share one spot, the design explanation and the one the format file
    // names; both start with the design text, and only the second wraps.
    explanations[i] = make<QLabel>(page, "", QString::fromLatin1(texts[i]));
    explanations[i]->setObjectName(QStringLiteral("lblExplanation%1").arg(i));
    explanations[i]->setWordWrap(true);
  }
  // Starts with the stacked family-1 layout; layoutToolsUnidentified can later rearrange the same
  // controls into columns.
  layoutToolsForFamily1();

  Command7 = make<QPushButton>(page, "Command7", QStringLiteral("Parameter BackUp"));
  tw.place(*Command7, 240, 3000, 2520, 600);
  Command19 = make<QPushButton>(page, "Command19", QStringLiteral("Parameter Restore"));
  tw.place(*Command19, 2880, 3000, 2520, 600);
  Command4 = make<QPushButton>(page, "Command4", QStringLiteral("Diagnostic"));
  tw.place(*Command4, 5520, 3000, 2400, 600);

  // The chart panel: the chart surface over its whole width, the buttons in
  // a row below it; the range editor lies over the chart.
  Frame6 = make_panel(page, "Frame6");
  tw.place(*Frame6, 120, 480, 7920, 4560);
  P1 = new PictureBox(Frame6);
  P1->setObjectName(QStringLiteral("P1"));
  tw.place(*P1, 120, 120, 7680, 3720);
  // Each entry holds the address of the member to fill, so the loop below assigns Command16
  // through Command15 as it creates them left to right.
  const std::array<std::pair<QPushButton**, std::pair<const char*, const char*>>, 6> chart_buttons{{
      {&Command16, {"Command16", "Capture"}},
      {&Command10, {"Command10", "Memory"}},
      {&Command11, {"Command11", "Compare"}},
      {&Command12, {"Command12", "Load"}},
      {&Command13, {"Command13", "Save"}},
      {&Command15, {"Command15", "Cancel"}},
  }};
  // Buttons step 1296 twips from 120: 120, 1416, 2712, 4008, 5304 and 6600, so the last ends at
  // 7800, the right edge of P1.
  int left = 120;
  for (const auto& [button, names] : chart_buttons) {
    *button = make<QPushButton>(*Frame6, names.first, QString::fromLatin1(names.second));
    tw.place(**button, left, 3960, 1200, 480);
    left += 1296;
  }
  // Memory, Compare and Save start disabled; Capture, Load and Cancel can be used at once.
  Command10->setEnabled(false);
  Command11->setEnabled(false);
  Command13->setEnabled(false);

  // The range editor is a child of the chart panel, made after P1 so it stacks above the chart at
  // its top-left.
  Frame4 = make_panel(*Frame6, "Frame4");
  tw.place(*Frame4, 240, 240, 2880, 3480);
  auto* max_label = make<QLabel>(*Frame4, "lblMax", QStringLiteral("Max. :"));
  tw.place(*max_label, 120, 150, 900, 300);
  Text2 = make<QLineEdit>(*Frame4, "Text2");
  tw.place(*Text2, 1080, 120, 1560, 360);
  auto* min_label = make<QLabel>(*Frame4, "lblMin", QStringLiteral("Min. :"));
  tw.place(*min_label, 120, 600, 900, 300);
  Text3 = make<QLineEdit>(*Frame4, "Text3");
  tw.place(*Text3, 1080, 570, 1560, 360);
  List1 = make<QListWidget>(*Frame4, "List1");
  tw.place(*List1, 120, 1080, 2640, 1680);
  Command20 = make<QPushButton>(*Frame4, "Command20", QStringLiteral("Update and exit"));
  tw.place(*Command20, 120, 2880, 2640, 480);
  // Both panels start hidden, and any tab change hides Frame6 again.
  Frame4->hide();
  Frame6->hide();
}

void frmMain::layoutToolsForFamily1() {
  const qtkit::Twips tw = qtkit::Twips::of(*this);
  const std::array<QPushButton*, 3> buttons{Command1, cmdReset, cmdDefaults};
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    // Tops 240, 1080 and 1920 twips; each explanation sits 150 lower so its 300-twip height
    // centres on the 600-twip button.
    const int top = 240 + static_cast<int>(i) * 840;
    tw.place(*buttons[i], 240, top, 2000, 600);
    tw.place(*designExplanations[i], 2520, top + 150, 5400, 300);
    tw.place(*explanations[i], 2520, top + 150, 5400, 300);
  }
}

void frmMain::layoutToolsUnidentified() {
  const qtkit::Twips tw = qtkit::Twips::of(*this);
  const std::array<QPushButton*, 3> buttons{Command1, cmdReset, cmdDefaults};
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    // Lefts 240, 2880 and 5520, the same lefts as the BackUp, Restore and Diagnostic buttons, with
    // both explanations 960 twips down under each button.
    const int left = 240 + static_cast<int>(i) * 2640;
    tw.place(*buttons[i], left, 240, 2400, 600);
    tw.place(*designExplanations[i], left, 960, 2400, 600);
    tw.place(*explanations[i], left, 960, 2400, 600);
  }
}

void frmMain::buildDeviceTab(QWidget& page) {
  const qtkit::Twips tw = qtkit::Twips::of(*this);
  lblActive = make<QLabel>(page, "lblActive", QStringLiteral("Active :"));
  tw.place(*lblActive, 240, 300, 960, 300);
  txtDevice = make<QLineEdit>(page, "txtDevice");
  txtDevice->setReadOnly(true);
  tw.place(*txtDevice, 1200, 240, 2760, 390);

  grdDevices = make<QTableWidget>(page, "grdDevices");
  // The three columns have header labels but no row numbers, rows are 285 twips tall, and cells
  // cannot be edited, so a click only selects one whole row.
  grdDevices->setRowCount(kDeviceRows);
  grdDevices->setColumnCount(3);
  grdDevices->setHorizontalHeaderLabels(
      {QStringLiteral(" No"), QStringLiteral(" Device"), QStringLiteral(" Dispaly Number")});
  grdDevices->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  grdDevices->verticalHeader()->hide();
  grdDevices->verticalHeader()->setDefaultSectionSize(tw.px(285));
  grdDevices->horizontalHeader()->setStretchLastSection(true);
  grdDevices->setColumnWidth(0, tw.px(600));
  grdDevices->setColumnWidth(1, tw.px(2800));
  grdDevices->setColumnWidth(2, tw.px(1500));
  grdDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdDevices->setSelectionMode(QAbstractItemView::SingleSelection);
  tw.place(*grdDevices, 240, 780, 5460, 2640);

  // Only the first calibration button starts enabled; grdDevices_Click saves the three states,
  // disables the buttons while it probes a controller, then puts the saved states back.
  cmd2pts = make<QPushButton>(page, "cmd2pts", QStringLiteral("3 points"));
  tw.place(*cmd2pts, 5940, 780, 2100, 600);
  cmd5pts = make<QPushButton>(page, "cmd5pts", QStringLiteral("5 points"));
  tw.place(*cmd5pts, 5940, 1500, 2100, 600);
  cmd5pts->setEnabled(false);
  cmd9pts = make<QPushButton>(page, "cmd9pts", QStringLiteral("9 points"));
  tw.place(*cmd9pts, 5940, 2220, 2100, 600);
  cmd9pts->setEnabled(false);

  // Places a caption and its value label on one line; the three lines sit at 3600, 3960 and 4320
  // twips.
  auto caption_row = [&](QLabel*& caption, const char* caption_name, const char* text, QLabel*& value,
                         const char* value_name, int top) {
    caption = make<QLabel>(page, caption_name, QString::fromLatin1(text));
    tw.place(*caption, 240, top, 2160, 300);
    value = make<QLabel>(page, value_name);
    tw.place(*value, 2400, top, 2760, 300);
  };
  caption_row(lblFirmwareCaption, "lblFirmwareCaption", "Firmware Version : ", lblFirmware, "lblFirmware", 3600);
  caption_row(lblDriverVersionCaption, "lblDriverVersionCaption", "Driver Version : ", lblDriverVersion,
              "lblDriverVersion", 3960);
  caption_row(lblApiVersionCaption, "lblApiVersionCaption", "API Version : ", lblApiVersion, "lblApiVersion", 4320);

  // grdDevices_Click shows this button only for a controller whose name contains RS.
  Command5 = make<QPushButton>(page, "Command5", QStringLiteral("Release Comport and Exit"));
  tw.place(*Command5, 5280, 4200, 2760, 600);
}

void frmMain::buildAdvanceTab(QWidget& page) {
  const qtkit::Twips tw = qtkit::Twips::of(*this);
  // Advance rows keep caption, right-aligned low caption, bar, high caption and value on one line,
  // 660 twips apart, with values shown unscaled (factor 1).
  auto row = [&](const char* name, const QString& caption, const QString& low, const QString& high, int top,
                 int minimum, int maximum, int step, int value) {
    ScrollBarRow r = addBarRow(page, name, caption, low, high, minimum, maximum, step, value, 1);
    tw.place(*r.caption, 240, top, 1560, 300);
    tw.place(*r.low_end, 1800, top, 780, 300);
    r.low_end->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tw.place(*r.bar, 2700, top + 15, 3300, 270);
    tw.place(*r.high_end, 6120, top, 780, 300);
    tw.place(*r.value, 6900, top, 600, 300);
    r.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return r;
  };
  measTime = row("HScra1", QStringLiteral("Meas. Time"), QStringLiteral("Short"), QStringLiteral("Long"), 240, 6,
                 100, 5, 6);
  measDelay = row("HScra2", QStringLiteral("Meas. Delay"), QStringLiteral("Short"), QStringLiteral("Long"), 900, 10,
                  250, 10, 250);
  inFocus = row("HScrInfocus", QStringLiteral("In-Focus"), QStringLiteral("Small"), QStringLiteral("Large"), 1560, 1,
                25, 1, 3);
  outFocus = row("HScrOutfocus", QStringLiteral("Out-Focus"), QStringLiteral("Small"), QStringLiteral("Large"),
                 2220, 100, 255, 10, 250);
  accLevel = row("HScroll3", QStringLiteral("Acc.Level"), QStringLiteral("Slow"), QStringLiteral("Fast"), 2880, 20,
                 250, 10, 250);
  noiseLevel = row("HScroll4", QStringLiteral("A.D.N.L."), QStringLiteral("Low"), QStringLiteral("Hight"), 3540, 20,
                   250, 10, 50);
  HScra1 = measTime.bar;
  HScra2 = measDelay.bar;
  HScrInfocus = inFocus.bar;
  HScrOutfocus = outFocus.bar;
  HScroll3 = accLevel.bar;
  HScroll4 = noiseLevel.bar;
  // The first four bars start disabled, while Acc.Level and A.D.N.L. start usable.
  for (QScrollBar* guarded_bar : {HScra1, HScra2, HScrInfocus, HScrOutfocus}) guarded_bar->setEnabled(false);

  chkAccFlag = make<QCheckBox>(page, "chkAccFlag");
  // Beside the Acc.Level row and 15 twips above its top (2880 - 15 = 2865), so the 330-twip box
  // centres on the 300-twip line; chkNoiseFlag does the same for A.D.N.L.
  tw.place(*chkAccFlag, 7620, 2865, 360, 330);
  chkNoiseFlag = make<QCheckBox>(page, "chkNoiseFlag");
  tw.place(*chkNoiseFlag, 7620, 3525, 360, 330);

  cmdAdvConfirm = make<QPushButton>(page, "cmdAdvConfirm", QStringLiteral("Confirm"));
  tw.place(*cmdAdvConfirm, 6240, 4380, 1800, 600);
  cmdAdvConfirm->setEnabled(false);
}

// Buzzer mode puts the options side by side at their built places and shows the frequency and
// duration frame; audio mode stacks them at 800 and 1400 twips and hides that frame.
void frmMain::placeSoundOptions(bool buzzer) {
  const qtkit::Twips tw = qtkit::Twips::of(*this);
  if (buzzer) {
    tw.move(*Option4, 360, 720);
    tw.move(*Option1, 1800, 720);
  } else {
    tw.move(*Option4, 600, 800);
    tw.move(*Option1, 600, 1400);
  }
  Frame5->setVisible(buzzer);
}

}  // namespace panelora
