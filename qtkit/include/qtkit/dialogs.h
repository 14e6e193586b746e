// Every message box, file dialog and beep of a window program goes through
// this one interface: Qt dialogs on the screen, a console answerer without a
// display, a scripted answerer in tests. Texts are single-byte text as the
// programs' catalogues hold them.
#pragma once

#include <string>
#include <string_view>

namespace qtkit {

enum class Buttons { ok, ok_cancel, yes_no };
enum class Answer { ok, cancel, yes, no };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A modal message box; the answer is the button pressed.
  virtual Answer message(std::string_view text, std::string_view caption, Buttons buttons) = 0;
  // The chosen file name, empty when cancelled. filter is "(*.bin) |*.bin".
  virtual std::string open_file(std::string_view initial_folder, std::string_view filter) = 0;
  virtual std::string save_file(std::string_view initial_folder, std::string_view filter) = 0;
  // The system beep.
  virtual void beep() = 0;
};

}  // namespace qtkit
