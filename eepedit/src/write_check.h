// Whether the controller took the words a write sent. The controller's
// answer to each word (the word read back, or the acknowledge on the serial
// line) is checked, so a write that did not arrive is reported instead of
// passing for done; after more than 3 unconfirmed words in a row the
// controller is taken to be gone and the write stops.
#pragma once

#include <string>
#include <vector>

namespace romsmith {

class WriteCheck {
 public:
  void confirmed(int word);
  void unconfirmed(int word);
  // The write should stop: the controller no longer answers.
  bool controller_gone() const { return in_a_row_ > 3; }
  // The write stopped with words left unsent.
  void stop() { stopped_ = true; }

  bool all_confirmed() const { return unconfirmed_.empty(); }
  const std::vector<int>& unconfirmed_words() const { return unconfirmed_; }
  // The message for the user; empty when every word was confirmed.
  std::string report() const;

 private:
  std::vector<int> unconfirmed_;
  int in_a_row_ = 0;
  int last_word_ = 0;
  bool stopped_ = false;
};

}  // namespace romsmith
