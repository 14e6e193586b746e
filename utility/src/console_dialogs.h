// The answerer of a run without a display: every message goes to standard
// error and takes OK; a question is answered No, so nothing is changed
// without a person to say so; file dialogs are cancelled; a beep has no one
// to hear it.
#pragma once

#include <qtkit/dialogs.h>

namespace panelora {

class ConsoleDialogs final : public qtkit::Dialogs {
 public:
  qtkit::Answer message(std::string_view text, std::string_view caption, qtkit::Buttons buttons) override;
  std::string open_file(std::string_view initial_folder, std::string_view filter) override;
  std::string save_file(std::string_view initial_folder, std::string_view filter) override;
  void beep() override {}
};

}  // namespace panelora
