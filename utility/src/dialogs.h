// Every message box and file dialog of the utility goes through this one
// interface: Qt dialogs in the program, a console answerer without a
// display, a scripted answerer in tests. Texts are single-byte text as the
// catalogue holds them.
#pragma once

#include <string>
#include <string_view>

namespace panelora {

enum class Buttons { ok, ok_cancel, yes_no };
enum class Answer { ok, cancel, yes, no };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A modal message box; the answer is the button pressed.
  virtual Answer message(std::string_view text, std::string_view caption, Buttons buttons) = 0;
  // The chosen file name, empty when cancelled.
  virtual std::string open_file(std::string_view initial_folder, std::string_view filter) = 0;
  virtual std::string save_file(std::string_view initial_folder, std::string_view filter) = 0;
};

}  // namespace panelora
