// Writing EEPROM words and making sure the controller holds them. Every word
// is sent, at the editor's pacing; each is judged by what the controller
// answers (the word read back, or the acknowledge on the serial line), and a
// reply that comes late is still taken. Words not confirmed that way are read
// back once more at the end, so the outcome names exactly the words that
// differ from the image. Only a controller that is gone (a write the line
// refuses, or nothing at all coming back for many words) ends a write early.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "eeprom_image.h"

namespace romsmith {

// The line a write talks on: the library's raw channel or the editor's own
// serial port. The frame to send is the one in the shared transmit buffer.
class WordLine {
 public:
  virtual ~WordLine() = default;
  virtual void flush() = 0;
  // false: the frame could not be sent (the controller is gone).
  virtual bool write() = 0;
  // Every byte that arrived since the last take or flush; never waits.
  virtual std::vector<std::uint8_t> take() = 0;
};

// How a word is written: the waits around the "SP" frame and how it is
// confirmed (by an "GP" read-back, or by the acknowledge alone).
struct WritePacing {
  std::uint16_t before_write = 0;  // after each flush, before the frame
  std::uint16_t after_write = 0;   // after each frame
  bool read_back = true;           // "GP" after every "SP"
};

struct WriteOutcome {
  std::vector<int> sent;        // words whose "SP" went out
  std::vector<int> not_sent;    // words left when the controller was gone
  std::vector<int> differing;   // read back with another value
  std::vector<int> unreadable;  // no reply when read back
  std::optional<int> gone_at;   // the word at which the controller was found gone

  bool all_good() const { return !gone_at && differing.empty() && unreadable.empty(); }
  // The words worth writing again: those not held as the image has them.
  std::vector<int> to_write_again() const;
};

class EepromWriter {
 public:
  EepromWriter(WordLine& line, WritePacing pacing, std::function<void(int word)> progress);

  WriteOutcome write(const EepromImage& image, const std::vector<int>& words);

 private:
  enum class Sent { ok, gone };
  Sent send_word_write(int word, EepromWord value);
  // Sends "GP" and gathers what comes back within the wait and a late margin.
  std::optional<std::vector<std::uint8_t>> read_back(int word, std::uint16_t wait);
  void verify(const EepromImage& image, std::vector<int> pending, WriteOutcome& outcome);

  WordLine& line_;
  WritePacing pacing_;
  std::function<void(int)> progress_;
};

// The word the last good parameter reply (0x01, four upper-case hex digits,
// 0x0D) among the bytes carries.
std::optional<EepromWord> last_word_reply(const std::vector<std::uint8_t>& bytes);
// An acknowledge (0x01 '0' 0x0D) among the bytes.
bool holds_acknowledge(const std::vector<std::uint8_t>& bytes);

// "word 05", "words 01-10 12"; empty for no words.
std::string word_list(const std::vector<int>& words);
// The message for the user, empty when the write is all good. A write that
// can be tried again ends with the question whether to write those words again.
std::string write_report(const WriteOutcome& outcome);

}  // namespace romsmith
