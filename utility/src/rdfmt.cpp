// Applying the caption file: each of its 92 lines, in order, renames one
// control or switches one on or off.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <functional>

#include <qtkit/twips.h>

#include "format_file.h"
#include "frm_main.h"
#include "module1.h"

namespace panelora {

namespace {

using LineAction = std::function<void(const QString& value, bool flag)>;

// Line k of the file is entry k - 1.
std::vector<LineAction> line_table(frmMain& f) {
  // Works for any control with setText (labels, buttons, check boxes, options). The line's flag is
  // ignored here.
  auto text = [](auto* control) { return [control](const QString& v, bool) { control->setText(v); }; };
  auto title = [](QGroupBox* frame) { return [frame](const QString& v, bool) { frame->setTitle(v); }; };
  // Uses only the line's flag; its text is ignored.
  auto enabled = [](QWidget* control) { return [control](const QString&, bool on) { control->setEnabled(on); }; };
  // Holds the form by reference; the table lives only inside rdfmt, so the form outlives it.
  auto tab = [&f](int index) { return [&f, index](const QString& v, bool) { f.tabMain->setTabText(index, v); }; };
  auto both = [](QLabel* first, QLabel* second) {
    return [first, second](const QString& v, bool) {
      first->setText(v);
      second->setText(v);
    };
  };
  auto sensitivity = [&f](const QString& v, bool) { f.lstSensitivity->addItem(v); };

  // Entry order is the file's line order: inserting or dropping an entry moves every later line
  // onto the wrong control. The table has 92 entries.
  return {
      [&f](const QString& v, bool) {  // 1
        // The caption is kept as well as shown as the window title.
        f.designCaption = v;
        f.setWindowTitle(v);
      },
      text(f.lblTitle),                                  // 2
      text(f.cmdExit),                                   // 3
      tab(0), tab(1), tab(2), tab(3), tab(4), tab(5),    // 4..9
      title(f.Frame1),                                   // 10
      text(f.Option3[0]), text(f.Option3[1]), text(f.Option3[2]),  // 11..13
      title(f.Frame2),                                   // 14
      text(f.Check4),                                    // 15
      text(f.Check6),                                    // 16
      text(f.lblRotation),                               // 17
      text(f.Check5),                                    // 18
      text(f.Command17),                                 // 19
      title(f.Frame3),                                   // 20
      text(f.Option4),                                   // 21
      text(f.Option1),                                   // 22
      text(f.frequency.caption),                         // 23
      text(f.duration.caption),                          // 24
      text(f.Command9),                                  // 25
      text(f.Check1),                                    // 26
      text(f.Check2),                                    // 27
      title(f.Frame7),                                   // 28
      text(f.Command6),                                  // 29
      enabled(f.Command6),                               // 30
      text(f.doubleClickSpeed.caption),                  // 31
      text(f.doubleClickArea.caption),                   // 32
      text(f.rightClickTime.caption),                    // 33
      text(f.doubleClickSpeed.low_end),                  // 34
      text(f.doubleClickSpeed.high_end),                 // 35
      text(f.doubleClickArea.low_end),                   // 36
      text(f.doubleClickArea.high_end),                  // 37
      text(f.rightClickTime.low_end),                    // 38
      [&f](const QString& v, bool) {                     // 39
        f.rightClickTime.high_end->setText(v);
        f.lstSensitivity->clear();
      },
      sensitivity, sensitivity, sensitivity, sensitivity, sensitivity,  // 40..44
      text(f.explanations[0]), text(f.explanations[1]), text(f.explanations[2]),  // 45..47
      text(f.Command1),                                  // 48
      text(f.cmdReset),                                  // 49
      enabled(f.cmdReset),                               // 50
      text(f.cmdDefaults),                               // 51
      enabled(f.cmdDefaults),                            // 52
      text(f.Command7),                                  // 53
      text(f.Command4),                                  // 54
      enabled(f.Command4),                               // 55
      [&f](const QString&, bool hidden) { f.Command4->setVisible(!hidden); },  // 56
      text(f.Command19),                                 // 57
      text(f.Command12),                                 // 58
      text(f.Command13),                                 // 59
      text(f.Command15),                                 // 60
      text(f.Command11),                                 // 61
      text(f.Command10),                                 // 62
      text(f.Command16),                                 // 63
      text(f.lblActive),                                 // 64
      text(f.lblFirmwareCaption),                        // 65
      text(f.Command5),                                  // 66
      text(f.cmd2pts),                                   // 67
      enabled(f.cmd2pts),                                // 68
      text(f.cmd5pts),                                   // 69
      enabled(f.cmd5pts),                                // 70
      text(f.cmd9pts),                                   // 71
      enabled(f.cmd9pts),                                // 72
      [](const QString&, bool) {},                       // 73: read and not used
      text(f.measTime.caption),                          // 74
      text(f.measDelay.caption),                         // 75
      text(f.inFocus.caption),                           // 76
      text(f.outFocus.caption),                          // 77
      text(f.accLevel.caption),                          // 78
      text(f.noiseLevel.caption),                        // 79
      both(f.measTime.low_end, f.measDelay.low_end),     // 80
      both(f.measTime.high_end, f.measDelay.high_end),   // 81
      both(f.inFocus.low_end, f.outFocus.low_end),       // 82
      both(f.inFocus.high_end, f.outFocus.high_end),     // 83
      text(f.accLevel.low_end),                          // 84
      text(f.accLevel.high_end),                         // 85
      text(f.noiseLevel.low_end),                        // 86
      text(f.noiseLevel.high_end),                       // 87
      text(f.cmdAdvConfirm),                             // 88
      enabled(f.cmdAdvConfirm),                          // 89
      [&f](const QString&, bool on) { f.tabMain->setTabEnabled(5, on); },  // 90
      text(f.lblDriverVersionCaption),                   // 91
      text(f.lblApiVersionCaption),                      // 92
  };
}

}  // namespace

// Places the explanation labels and styles the title, applies the caption file line by line
// through the table, and then hides or moves some controls whatever the file said.
void Module1::rdfmt() {
  frmMain& f = form_;
  // Each explanation label takes the place of its design-time counterpart, which is then hidden.
  for (std::size_t i = 0; i < f.explanations.size(); ++i) {
    f.explanations[i]->setGeometry(f.designExplanations[i]->geometry());
    f.designExplanations[i]->hide();
  }
  QFont big = f.lblTitle->font();
  big.setPointSize(28);
  f.lblTitle->setFont(big);
  QPalette green = f.lblTitle->palette();
  green.setColor(QPalette::WindowText, QColor(60, 127, 60));
  f.lblTitle->setPalette(green);
  f.lblTitle->hide();

  // Without file values every control keeps its design text, but the hiding below still runs.
  if (const auto values = read_format_values(f.folder)) {
    const std::vector<LineAction> table = line_table(f);
    // Stops at the shorter of file and table: a file of 50 lines sets entries 0 to 49 and leaves
    // the rest as designed, and lines past the 92nd are ignored.
    for (std::size_t i = 0; i < values->size() && i < table.size(); ++i) {
      const std::string& value = (*values)[i];
      // The bytes are taken as single-byte Latin-1 text. Each action gets both the text and the
      // flag and uses only the one it needs.
      table[i](QString::fromLatin1(value), format_flag(value));
    }
  }

  f.Command7->hide();
  f.Command19->hide();
  f.Option3[0]->hide();
  const qtkit::Twips tw = qtkit::Twips::of(f);
  // The second report mode option moves to 1920 twips from the left, converted to pixels for the
  // form by tw; its height stays.
  f.Option3[1]->move(tw.px(1920), f.Option3[1]->y());
  f.lblTitle->hide();
}

}  // namespace panelora
