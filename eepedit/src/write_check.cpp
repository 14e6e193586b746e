/*
 * Records for each word whether the controller confirmed it, and turns the unconfirmed words into
 * the user's message. A confirmation ends the run of failures that controller_gone() counts.
 */
#include "write_check.h"

#include <cstdio>

namespace romsmith {
namespace {

std::string two_digits(int word) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", word);
  return text;
}

}  // namespace

void WriteCheck::confirmed(int word) {
  in_a_row_ = 0;
  last_word_ = word;
}

void WriteCheck::unconfirmed(int word) {
  unconfirmed_.push_back(word);
  ++in_a_row_;
  last_word_ = word;
}

std::string WriteCheck::report() const {
  if (unconfirmed_.empty()) return {};
  std::string text = "Error Writing!!!\nThe controller did not confirm word";
  if (unconfirmed_.size() > 1) text += "s";
  // Words are listed in the order they were reported, each with at least two digits: 3 and 12 give
  // " words 03 12".
  for (const int word : unconfirmed_) text += " " + two_digits(word);
  text += ".";
  if (stopped_) text += "\nThe write stopped after word " + two_digits(last_word_) + ".";
  return text;
}

}  // namespace romsmith
