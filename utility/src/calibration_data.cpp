/*
 * Converts calibration captures between the controller's hex-digit reply, one listing line per
 * value, and a text file of numbers. decode_capture_reply reads two counts and then three-digit
 * values, low digit first, into a copy of the capture. It assigns the copy back only when every
 * digit is valid, so a refused reply leaves the caller's capture untouched. read_cal_file does the
 * same for the file form through NumberReader, which counts lines for its errors; cal_file_text
 * writes the counts, then the values, one per CRLF line.
 */
#include "calibration_data.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "text_file.h"

namespace panelora {
namespace {

// Byte 0 is skipped; bytes 1 to 4 hold the x and y counts as two digits each, and values start at
// byte 5.
constexpr std::size_t kCountsStart = 1;
constexpr std::size_t kValuesStart = 5;
constexpr std::size_t kDigitsPerValue = 3;

// "0".."9" and "A".."F" give 0..15; anything else -1, which the caller
// refuses rather than decoding a damaged reply into wrong values.
int digit(std::uint8_t byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

bool hex_digit(int value) { return value >= 0 && value <= 15; }

}  // namespace

CaptureReply decode_capture_reply(std::span<const std::uint8_t> received, CalCapture& capture) {
  if (received.size() < kShortestCaptureReply) return CaptureReply::too_short;
  std::array<int, 4> count_digits{};
  for (std::size_t i = 0; i < count_digits.size(); ++i) {
    count_digits[i] = digit(received[kCountsStart + i]);
    if (!hex_digit(count_digits[i])) return CaptureReply::bad_counts;
  }
  // Low digit first: digits 3 then 1 give x_count 3 + 16 * 1 = 19.
  const int x_count = count_digits[0] + 16 * count_digits[1];
  const int y_count = count_digits[2] + 16 * count_digits[3];
  if (x_count + y_count > static_cast<int>(kCalibrationEntries)) return CaptureReply::bad_counts;

  CalCapture decoded = capture;
  decoded.xCount = static_cast<std::int16_t>(x_count);
  decoded.yCount = static_cast<std::int16_t>(y_count);
  std::size_t index = 0;
  // The loop ends at the end of the reply or after x_count + y_count values, so a reply shorter
  // than its counts still decodes and leaves the remaining values as the capture had them.
  for (std::size_t at = kValuesStart;
       at + kDigitsPerValue <= received.size() && index < static_cast<std::size_t>(x_count + y_count);
       at += kDigitsPerValue, ++index) {
    const int d1 = digit(received[at]);
    const int d2 = digit(received[at + 1]);
    const int d3 = digit(received[at + 2]);
    if (!hex_digit(d1) || !hex_digit(d2) || !hex_digit(d3)) return CaptureReply::bad_digits;
    // Digits F, 0, 1 give 15 + 0 + 256 = 271; the largest, 4095, fits an int16.
    decoded.values[index] = static_cast<std::int16_t>(d1 + 16 * d2 + 256 * d3);
  }
  capture = decoded;
  return CaptureReply::decoded;
}

std::string capture_list_line(int index, std::int16_t value) {
  char line[48];
  // The sign is printed apart from the magnitude, and the bracket shows the raw 16 bits: index 0
  // with -5 gives "01--005  [FFFB]", index 1 with 10 gives "02-010  [0A]".
  std::snprintf(line, sizeof line, "%02d-%s%03d  [%02X]", index + 1, value < 0 ? "-" : "",
                value < 0 ? -value : value, static_cast<unsigned>(static_cast<std::uint16_t>(value)));
  return line;
}

std::string cal_file_text(const CalCapture& capture) {
  std::string text = print_form(capture.xCount) + "\r\n" + print_form(capture.yCount) + "\r\n";
  // Bounded by the table size too, since counts in a capture need not have passed the decoder's
  // check.
  for (int i = 0; i < capture.total() && i < static_cast<int>(kCalibrationEntries); ++i)
    text += print_form(capture.values[static_cast<std::size_t>(i)]) + "\r\n";
  return text;
}

namespace {

bool separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; }

// The numbers of the file, one at a time, with the line each stands on.
class NumberReader {
 public:
  explicit NumberReader(std::string text) : text_(std::move(text)) {}

  // The next number; nullopt with the reason at the end of the text or at
  // something that is not a whole number of the table's range.
  std::optional<std::int16_t> next(std::string& error) {
    // Newlines are separators as well, counted here so errors can name the line.
    while (at_ < text_.size() && separator(text_[at_])) {
      if (text_[at_] == '\n') ++line_;
      ++at_;
    }
    if (at_ == text_.size()) {
      error = "it ends at line " + std::to_string(line_);
      return std::nullopt;
    }
    const std::size_t start = at_;
    while (at_ < text_.size() && !separator(text_[at_])) ++at_;
    std::string_view token(text_.data() + start, at_ - start);
    // A leading plus is dropped because from_chars refuses it.
    if (token.starts_with('+')) token.remove_prefix(1);
    int value = 0;
    const auto [end, result] = std::from_chars(token.data(), token.data() + token.size(), value);
    // The whole token must parse and fit an int16; "12.5" stops at the dot and is refused.
    if (result != std::errc() || end != token.data() + token.size() || value < INT16_MIN || value > INT16_MAX) {
      error = "line " + std::to_string(line_) + " holds \"" + std::string(text_, start, at_ - start) +
              "\", not a whole number";
      return std::nullopt;
    }
    return static_cast<std::int16_t>(value);
  }

 private:
  std::string text_;
  std::size_t at_ = 0;
  int line_ = 1;
};

}  // namespace

CalFileRead read_cal_file(const std::filesystem::path& file, const CalCapture& current) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {std::nullopt, "it cannot be opened"};
  std::ostringstream contents;
  contents << in.rdbuf();
  if (in.bad()) return {std::nullopt, "it cannot be read"};
  NumberReader numbers(contents.str());

  std::string error;
  const auto x_count = numbers.next(error);
  if (!x_count) return {std::nullopt, error};
  const auto y_count = numbers.next(error);
  if (!y_count) return {std::nullopt, error};
  if (*x_count < 0 || *y_count < 0)
    return {std::nullopt, "its counts " + std::to_string(*x_count) + " and " + std::to_string(*y_count) +
                              " are not counts of values"};
  const int total = *x_count + *y_count;
  if (total > static_cast<int>(kCalibrationEntries))
    return {std::nullopt, "it claims " + std::to_string(total) + " values; at most " +
                              std::to_string(kCalibrationEntries) + " fit"};

  // Starting from current keeps entries past total as they were; text after the last value is
  // never read.
  CalCapture read = current;
  read.xCount = *x_count;
  read.yCount = *y_count;
  for (int i = 0; i < total; ++i) {
    const auto value = numbers.next(error);
    if (!value)
      return {std::nullopt, error + " (value " + std::to_string(i + 1) + " of " + std::to_string(total) + ")"};
    read.values[static_cast<std::size_t>(i)] = *value;
  }
  return {read, {}};
}

}  // namespace panelora
