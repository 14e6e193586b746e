/*
 * Redraws a 30-column bar on one line of standard error using a carriage return, and only when
 * stderr is a terminal. A total of zero or less becomes 1, so the division in show cannot be by
 * zero.
 */
#include "progress_bar.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace kelc::cli {

namespace {
constexpr int kWidth = 30;
}

ProgressBar::ProgressBar(std::string label, int total)
    : label_(std::move(label)), total_(total > 0 ? total : 1), on_terminal_(::isatty(STDERR_FILENO) == 1) {
  show(0);
}

ProgressBar::~ProgressBar() {
  if (on_terminal_) std::fprintf(stderr, "\r\033[K");
}

void ProgressBar::show(int done) {
  if (!on_terminal_) return;
  const int filled = done * kWidth / total_;
  std::fprintf(stderr, "\r%s [%s%s] %d/%d", label_.c_str(), std::string(static_cast<std::size_t>(filled), '#').c_str(),
               std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(), done, total_);
  std::fflush(stderr);
}

}  // namespace kelc::cli
