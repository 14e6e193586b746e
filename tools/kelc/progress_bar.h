// A progress bar for long work, on standard error and only when that is a
// terminal: scripts and logs see nothing of it.
#pragma once

#include <string>

namespace kelc::cli {

class ProgressBar {
 public:
  ProgressBar(std::string label, int total);
  ~ProgressBar();  // clears the bar's line
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void show(int done);

 private:
  std::string label_;
  int total_;
  bool on_terminal_;
};

}  // namespace kelc::cli
