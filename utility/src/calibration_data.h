// The controller's calibration data as the panel keeps it: the decoded "GC"
// reply, the reference copy, the list lines and the ".cal" files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace panelora {

inline constexpr std::size_t kCalibrationEntries = 121;
inline constexpr std::size_t kCaptureBufferSize = 263;
inline constexpr int kCaptureFirstRead = 255;
inline constexpr int kCaptureSecondRead = 4;
// A shorter "GC" reply cannot hold the counts and enough values.
inline constexpr std::size_t kShortestCaptureReply = 101;

using CalReference = std::array<std::int16_t, kCalibrationEntries>;

struct CalCapture {
  std::int16_t xCount = 0;
  std::int16_t yCount = 0;
  CalReference values{};

  // Entries in use: the X values, then the Y values.
  int total() const { return xCount + yCount; }
};

enum class CaptureReply {
  decoded,
  too_short,     // fewer than kShortestCaptureReply bytes
  bad_counts,    // the counts are no hexadecimal numbers or do not fit the table
  bad_digits,    // a value holds a byte that is no hexadecimal digit
};

// Decodes a "GC" reply (byte 0 is the frame start) into the capture: counts
// as two hexadecimal digits, values as three, the lowest-order digit first.
// Only whole groups of received bytes are decoded, at most the counted
// values and never past the table; entries not decoded keep what they held.
// Anything but `decoded` leaves the capture as it was.
CaptureReply decode_capture_reply(std::span<const std::uint8_t> received, CalCapture& capture);

// The list line of entry `index` (0-based): "01-300  [12C]".
std::string capture_list_line(int index, std::int16_t value);

// The ".cal" file text: xCount, yCount and the values in use, one number a
// line in print form, CR LF line ends.
std::string cal_file_text(const CalCapture& capture);

struct CalFileRead {
  std::optional<CalCapture> capture;  // set when the file was read whole
  std::string error;                  // why not, otherwise
};

// Reads exactly 2 + xCount + yCount numbers (blanks around a number are
// skipped; a blank, a comma or a line end ends one) and ignores the rest.
// Entries beyond the counts keep the values of `current`.
CalFileRead read_cal_file(const std::filesystem::path& file, const CalCapture& current);

}  // namespace panelora
