// Button pictures from loose icon files; a missing file leaves the button
// as designed.
#include <QIcon>
#include <QImageReader>
#include <QPushButton>

#include <utility>

#include "frm_main.h"
#include "module1.h"
#include "text_file.h"

namespace panelora {

// Puts an icon on each of twenty buttons of the form, each taken from a loose file with a matching
// name. Each name is looked up with find_file in the form's folder. A file that is not found, or
// that QImageReader cannot read as an image, is skipped, so that button keeps the look it was
// designed with. Each pair is handled on its own, so one bad file never stops the others.
void Module1::loadico() {
  frmMain& f = form_;
  const std::pair<const char*, QPushButton*> icons[] = {
      {"p0_exit.ico", f.cmdExit},
      {"p2_hide.ico", f.Command17},
      {"p3_confirm.ico", f.Command6},
      {"p4_draw.ico", f.Command1},
      {"p4_reset.ico", f.cmdReset},
      {"p4_default.ico", f.cmdDefaults},
      {"p4_backup.ico", f.Command7},
      {"p4_restor.ico", f.Command19},
      {"p4_detect.ico", f.Command4},
      {"p4b_load.ico", f.Command12},
      {"p4b_save.ico", f.Command13},
      {"p4b_cancel.ico", f.Command15},
      {"p4b_compare.ico", f.Command11},
      {"p4b_memory.ico", f.Command10},
      {"p4b_detect.ico", f.Command16},
      {"p5_rls-com.ico", f.Command5},
      {"p5_3pcal.ico", f.cmd2pts},
      {"p5_5pcal.ico", f.cmd5pts},
      {"p5_9pcal.ico", f.cmd9pts},
      {"p6_confirm.ico", f.cmdAdvConfirm},
  };
  for (const auto& [file_name, button] : icons) {
    const auto file = find_file(f.folder, file_name);
    if (!file) continue;
    const QString path = QString::fromStdString(file->string());
    if (QImageReader(path).canRead()) button->setIcon(QIcon(path));
  }
}

}  // namespace panelora
