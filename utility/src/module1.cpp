#include "module1.h"

#include <QLabel>

#include <algorithm>
#include <limits>

#include "frm_main.h"
#include "text_file.h"

namespace panelora {

Module1::Module1(frmMain& form) : msgs(default_catalogue()), form_(form) {}

void Module1::loadmsgs() { msgs = panelora::loadmsgs(form_.folder); }

const std::string& Module1::selectedController() const {
  static const std::string none;
  return ctrlsel >= 1 && ctrlsel <= kMaxControllers ? ctrls[static_cast<std::size_t>(ctrlsel)] : none;
}

qtkit::Answer Module1::showMessage(int index) {
  return form_.dialogs.message(msgs[static_cast<std::size_t>(index)], boxtitle, qtkit::Buttons::ok);
}

qtkit::Answer Module1::showMessage(int index, int title_index) {
  return form_.dialogs.message(msgs[static_cast<std::size_t>(index)], msgs[static_cast<std::size_t>(title_index)],
                               qtkit::Buttons::ok);
}

// Held in 16 bits as the firmware always reported it; a text of higher
// numbers stays at the top of the range rather than wrapping to a negative
// version, and an empty text counts as version 0.
std::int16_t Module1::firmwareVersion() const {
  const std::string text = form_.lblFirmware->text().toStdString();
  if (text.empty()) return 0;
  const long number = leading_number(std::string_view(text).substr(1));
  return static_cast<std::int16_t>(std::clamp<long>(number, std::numeric_limits<std::int16_t>::min(),
                                                    std::numeric_limits<std::int16_t>::max()));
}

}  // namespace panelora
