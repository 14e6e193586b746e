/*
 * Implements the scripted answerer. Each call first records what was asked, then takes the next
 * entry from the matching queue, or falls back to a fixed answer when the script has run out.
 */
#include "scripted_dialogs.h"

namespace qtkit::test {

Answer ScriptedDialogs::message(std::string_view text, std::string_view caption, Buttons buttons) {
  messages.push_back({std::string(text), std::string(caption), buttons});
  // Boxes with only OK never use up a scripted answer, so a script lists answers only for boxes
  // that offer a choice.
  if (buttons == Buttons::ok) return Answer::ok;
  if (answers.empty()) return buttons == Buttons::yes_no ? Answer::no : Answer::ok;
  const Answer answer = answers.front();
  answers.pop_front();
  return answer;
}

std::string ScriptedDialogs::next_file(bool save, std::string_view folder, std::string_view filter) {
  file_questions.push_back({save, std::string(folder), std::string(filter)});
  if (file_names.empty()) return {};
  std::string name = file_names.front();
  file_names.pop_front();
  return name;
}

std::string ScriptedDialogs::open_file(std::string_view initial_folder, std::string_view filter) {
  return next_file(false, initial_folder, filter);
}

std::string ScriptedDialogs::save_file(std::string_view initial_folder, std::string_view filter) {
  return next_file(true, initial_folder, filter);
}

std::vector<std::string> ScriptedDialogs::texts() const {
  std::vector<std::string> all;
  for (const ShownMessage& shown : messages) all.push_back(shown.text);
  return all;
}

// The records and beep count are reset, but answers and file names still queued stay for the next
// boxes.
void ScriptedDialogs::clear() {
  messages.clear();
  file_questions.clear();
  beeps = 0;
}

}  // namespace qtkit::test
