// The dialog answerer of the tests: records every box (text, caption,
// buttons) and answers from a script; once the script is used up, OK boxes
// get OK and questions get No, file dialogs are cancelled.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "dialogs.h"

namespace panelora::test {

struct ShownBox {
  std::string text;
  std::string caption;
  Buttons buttons;
};

class ScriptedDialogs final : public Dialogs {
 public:
  Answer message(std::string_view text, std::string_view caption, Buttons buttons) override {
    boxes.push_back({std::string(text), std::string(caption), buttons});
    if (!answers.empty()) {
      const Answer answer = answers.front();
      answers.pop_front();
      return answer;
    }
    return buttons == Buttons::yes_no ? Answer::no : Answer::ok;
  }
  std::string open_file(std::string_view, std::string_view) override { return next_file(); }
  std::string save_file(std::string_view, std::string_view) override { return next_file(); }

  std::vector<std::string> texts() const {
    std::vector<std::string> all;
    for (const ShownBox& box : boxes) all.push_back(box.text);
    return all;
  }

  std::vector<ShownBox> boxes;
  std::deque<Answer> answers;
  std::deque<std::string> files;

 private:
  std::string next_file() {
    if (files.empty()) return {};
    std::string name = files.front();
    files.pop_front();
    return name;
  }
};

}  // namespace panelora::test
