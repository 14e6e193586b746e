#include "eeprom_transfer.h"

#include "progress_bar.h"
#include "reply_exchange.h"

#include <kelapi/binding.h>
#include <protocol/frames.h>

#include <stdexcept>

namespace kelc::cli {

namespace {

// The editor's waits: 160 ms for a read, 350 ms after a write. Here they
// only bound how long a reply may take.
constexpr std::uint32_t kReadTimeoutMs = 160;
constexpr std::uint32_t kWriteTimeoutMs = 350;
constexpr std::uint32_t kModeTimeoutMs = 300;
// The editor tries a word six times before it gives it up.
constexpr int kAttempts = 6;
// So many words in a row without an answer: the controller is gone.
constexpr int kSilentWordsInARow = 4;

std::string address_text(int word) { return kelc::protocol::hex2(eeprom_address(word)); }

}  // namespace

QuietController::QuietController(int handle) : handle_(handle) { ask(handle_, "MI", kModeTimeoutMs); }

QuietController::~QuietController() {
  // The manager keeps its report mode; the controller only needs to be told
  // again, "MP" for button mode, else "MS" (SetReportMode's frames, without
  // its fixed sleep).
  ask(handle_, kelapi::bound::GetReportMode(handle_) == 3 ? "MP" : "MS", kModeTimeoutMs);
}

std::string word_text(std::uint16_t value) {
  return kelc::protocol::hex2(value >> 8) + kelc::protocol::hex2(value & 0xFF);
}

std::optional<std::uint16_t> read_word(int handle, int word) {
  for (int attempt = 0; attempt < kAttempts; ++attempt)
    if (const auto value = parameter_word(ask(handle, "GP" + address_text(word), kReadTimeoutMs))) return value;
  return std::nullopt;
}

void read_words(int handle, romsmith::EepromImage& image, int first, int last, ProgressBar& progress) {
  std::string missing;
  int silent_in_a_row = 0;
  for (int word = first; word <= last; ++word) {
    const auto value = read_word(handle, word);
    if (value) {
      image[static_cast<std::size_t>(word)] = {static_cast<std::uint8_t>(*value >> 8),
                                               static_cast<std::uint8_t>(*value & 0xFF)};
      silent_in_a_row = 0;
    } else {
      missing += (missing.empty() ? "" : ", ") + std::to_string(word);
      if (++silent_in_a_row == kSilentWordsInARow)
        throw std::runtime_error("the controller stopped answering at word " + std::to_string(word));
    }
    progress.show(word - first + 1);
  }
  if (!missing.empty()) throw std::runtime_error("no good reply for word " + missing);
}

std::vector<WordDifference> write_words(int handle, const romsmith::EepromImage& image, int first, int last,
                                        ProgressBar& progress) {
  std::vector<WordDifference> differences;
  for (int word = first; word <= last; ++word) {
    const auto& w = image[static_cast<std::size_t>(word)];
    const std::string frame = "SP" + address_text(word) + kelc::protocol::hex2(w.high) + kelc::protocol::hex2(w.low);
    bool acknowledged = false;
    for (int attempt = 0; attempt < kAttempts && !acknowledged; ++attempt)
      acknowledged = is_acknowledge(ask(handle, frame, kWriteTimeoutMs));
    // The read-back decides, whatever the acknowledge said.
    const auto found = read_word(handle, word);
    if (found != w.value()) differences.push_back({word, w.value(), found});
    progress.show(word - first + 1);
  }
  return differences;
}

}  // namespace kelc::cli
