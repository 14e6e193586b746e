// The answerer of a run without a display: every message goes to standard
// error and takes OK; a question is answered No, so nothing is changed
// without a person to say so; file dialogs are cancelled.
#pragma once

#include "dialogs.h"

namespace panelora {

class ConsoleDialogs final : public Dialogs {
 public:
  Answer message(std::string_view text, std::string_view caption, Buttons buttons) override;
  std::string open_file(std::string_view initial_folder, std::string_view filter) override;
  std::string save_file(std::string_view initial_folder, std::string_view filter) override;
};

}  // namespace panelora
