// The tests' answerer behind the window programs' dialog interface: it
// records every message box (text, caption, buttons), file dialog and beep,
// and answers from a script.
#pragma once

#include <qtkit/dialogs.h>

#include <deque>
#include <string>
#include <vector>

namespace qtkit::test {

struct ShownMessage {
  std::string text;
  std::string caption;
  Buttons buttons = Buttons::ok;
};

struct FileQuestion {
  bool save = false;
  std::string folder;
  std::string filter;
};

class ScriptedDialogs final : public Dialogs {
 public:
  // A box with only OK gets OK. Any other takes the next scripted answer;
  // with none left, a question gets No and OK/Cancel gets OK.
  std::deque<Answer> answers;
  // File dialogs take the next scripted name; with none left, cancelled.
  std::deque<std::string> file_names;

  std::vector<ShownMessage> messages;
  std::vector<FileQuestion> file_questions;
  int beeps = 0;

  Answer message(std::string_view text, std::string_view caption, Buttons buttons) override;
  std::string open_file(std::string_view initial_folder, std::string_view filter) override;
  std::string save_file(std::string_view initial_folder, std::string_view filter) override;
  void beep() override { ++beeps; }

  std::vector<std::string> texts() const;
  void clear();

 private:
  std::string next_file(bool save, std::string_view folder, std::string_view filter);
};

}  // namespace qtkit::test
