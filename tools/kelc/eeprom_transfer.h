// Moving EEPROM words between a controller and the tool on the fast road:
// each "GP" / "SP" is answered as soon as its reply is whole, the window
// programs' fixed waits serving only as time-outs. Touch reporting is held
// back meanwhile, so no touch report mixes into the replies.
#pragma once

#include "eeprom_image.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelc::cli {

class ProgressBar;

// Holds the controller's touch reports back ("MI") for its lifetime, then
// lets it report again in its report mode, as the library does after its
// own exchanges.
class QuietController {
 public:
  explicit QuietController(int handle);
  ~QuietController();
  QuietController(const QuietController&) = delete;
  QuietController& operator=(const QuietController&) = delete;

 private:
  int handle_;
};

// EEPROM word index i lives at parameter address 0x80 + i.
constexpr std::uint8_t eeprom_address(int word) { return static_cast<std::uint8_t>(0x80 + word); }

// One "GP": the word, or nothing after the attempts.
std::optional<std::uint16_t> read_word(int handle, int word);

// Words first..last into the image (others untouched); std::runtime_error
// naming the words that never answered.
void read_words(int handle, romsmith::EepromImage& image, int first, int last, ProgressBar& progress);

struct WordDifference {
  int word = 0;
  std::uint16_t wanted = 0;
  std::optional<std::uint16_t> found;  // nothing: not read back
};

// Writes each word with "SP" and reads it back with "GP"; the words that do
// not read back as written.
std::vector<WordDifference> write_words(int handle, const romsmith::EepromImage& image, int first, int last,
                                        ProgressBar& progress);

std::string word_text(std::uint16_t value);  // "12AB"

}  // namespace kelc::cli
