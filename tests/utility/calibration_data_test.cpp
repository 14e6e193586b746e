// The "GC" reply decoder, the list lines and the ".cal" files, on bytes and
// files made here: lengths and contents no emulated controller sends.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "calibration_data.h"

namespace panelora::test {
namespace {

namespace fs = std::filesystem;

// A "GC" reply as a controller sends it: counts with two digits and values
// with three, lowest-order digit first, framed by 0x01 and 0x0D.
std::string gc_reply(int x_count, int y_count, const std::vector<int>& values) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string reply(1, '\x01');
  // Counts take two digits, lowest first: 42 (0x2A) gives "A2".
  for (int count : {x_count, y_count}) reply += {kHex[count & 15], kHex[(count >> 4) & 15]};
  // Values take three digits of their low 12 bits, lowest first: 300 (0x12C) gives "C21".
  for (int value : values) reply += {kHex[value & 15], kHex[(value >> 4) & 15], kHex[(value >> 8) & 15]};
  return reply + '\r';
}

std::vector<int> ramp(int count) {
  std::vector<int> values(static_cast<std::size_t>(count));
  // Values run 100, 101, ..., so a slot's value shows its index.
  std::iota(values.begin(), values.end(), 100);
  return values;
}

// Fills capture in place and returns the outcome.
CaptureReply decode(std::string_view reply, CalCapture& capture) {
  return decode_capture_reply(
      std::span(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()), capture);
}

TEST(CaptureReplyDecoder, RefusesOneHundredBytesAndDecodesOneHundredAndOne) {
  const std::string full = gc_reply(42, 42, ramp(84));
  // 1 start byte, 4 count digits, 84 * 3 value digits and the CR make 258.
  ASSERT_EQ(full.size(), 258u);

  CalCapture capture;
  capture.values.fill(7);
  // Refused: the count stays 0 and the values stay 7.
  EXPECT_EQ(decode(full.substr(0, 100), capture), CaptureReply::too_short);
  EXPECT_EQ(capture.xCount, 0);
  EXPECT_EQ(capture.values[0], 7);

  // 101 bytes give (101 - 5) / 3 = 32 whole values, indexes 0 to 31.
  EXPECT_EQ(decode(full.substr(0, 101), capture), CaptureReply::decoded);
  EXPECT_EQ(capture.xCount, 42);
  EXPECT_EQ(capture.yCount, 42);
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(capture.values[i], 100 + static_cast<int>(i));
  EXPECT_EQ(capture.values[32], 7);  // its group did not arrive whole

  EXPECT_EQ(decode(full, capture), CaptureReply::decoded);
  for (std::size_t i = 0; i < 84; ++i) EXPECT_EQ(capture.values[i], 100 + static_cast<int>(i));
  EXPECT_EQ(capture.values[84], 7);  // the frame end is no value
}

TEST(CaptureReplyDecoder, TheLowestOrderDigitComesFirst) {
  std::string reply = gc_reply(42, 42, ramp(84));
  reply.replace(1, 2, "21");  // 2 + 1 * 16
  reply.replace(5, 3, "C21");  // 12 + 2 * 16 + 1 * 256
  CalCapture capture;
  ASSERT_EQ(decode(reply, capture), CaptureReply::decoded);
  EXPECT_EQ(capture.xCount, 18);
  EXPECT_EQ(capture.values[0], 300);
  EXPECT_EQ(capture.values[1], 101);
}

TEST(CaptureReplyDecoder, DamagedRepliesChangeNothing) {
  struct Case {
    const char* what;
    std::string reply;
    CaptureReply result;
  };
  // 0xABC gives "CBA", so each value group has letters to lower.
  std::string lower_case = gc_reply(42, 42, std::vector<int>(84, 0xABC));
  for (std::size_t i = 5; i < lower_case.size(); ++i)  // the values only
    if (lower_case[i] >= 'A' && lower_case[i] <= 'F') lower_case[i] = static_cast<char>(lower_case[i] - 'A' + 'a');
  std::string garbled_count = gc_reply(42, 42, ramp(84));
  // Byte 2 is the x count's second digit, and ':' is no hex digit.
  garbled_count[2] = ':';
  // The table takes 121 values, so 61 + 61 = 122 is refused while 61 + 60 passes below. Bad count
  // digits give bad_counts, and lower-case value digits give bad_digits.
  const std::vector<Case> cases{
      {"counts past the table", gc_reply(61, 61, ramp(84)), CaptureReply::bad_counts},
      {"counts of 255", gc_reply(255, 255, ramp(84)), CaptureReply::bad_counts},
      {"a count digit that is no digit", garbled_count, CaptureReply::bad_counts},
      {"lower-case values", lower_case, CaptureReply::bad_digits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CalCapture capture;
    // Non-default contents, so any partial write by a refused reply would show.
    capture.xCount = 3;
    capture.values.fill(9);
    EXPECT_EQ(decode(c.reply, capture), c.result);
    EXPECT_EQ(capture.xCount, 3);
    EXPECT_TRUE(std::all_of(capture.values.begin(), capture.values.end(), [](std::int16_t v) { return v == 9; }));
  }
}

TEST(CaptureReplyDecoder, NeverWritesPastTheTable) {
  // A full table and more bytes after it than any table could take.
  std::string reply = gc_reply(61, 60, ramp(121)) + gc_reply(0, 0, ramp(40));
  // 61 + 60 = 121 values fill the table, and the second reply's bytes run on past it.
  CalCapture capture;
  ASSERT_EQ(decode(reply, capture), CaptureReply::decoded);
  EXPECT_EQ(capture.total(), 121);
  // Slot 120 holds the 121st ramp value, 100 + 120.
  EXPECT_EQ(capture.values[120], 220);
}

TEST(CaptureListLine, NumberValueAndHexadecimal) {
  // Index + 1, a dash, the value with at least three digits, then its hex with at least two; the
  // widths grow, as 100-4095 shows.
  EXPECT_EQ(capture_list_line(0, 300), "01-300  [12C]");
  EXPECT_EQ(capture_list_line(9, 5), "10-005  [05]");
  EXPECT_EQ(capture_list_line(99, 4095), "100-4095  [FFF]");
  // -1 prints as "-001" after the dash and as 16-bit FFFF.
  EXPECT_EQ(capture_list_line(120, -1), "121--001  [FFFF]");
}

class CalFile : public ::testing::Test {
 protected:
  // A fresh mkdtemp folder per test, removed with its contents by the destructor, with errors
  // ignored.
  CalFile() {
    std::string pattern = (fs::temp_directory_path() / "cal-file-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    folder_ = pattern;
  }
  ~CalFile() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // Always data.cal, so each call replaces the previous file.
  fs::path file(const std::string& contents) const {
    const fs::path path = folder_ / "data.cal";
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }
  fs::path folder_;
};

TEST_F(CalFile, WrittenInPrintFormAndReadBack) {
  CalCapture capture;
  capture.xCount = 2;
  capture.yCount = 1;
  capture.values[0] = 300;
  capture.values[1] = -5;
  capture.values[2] = 0;
  capture.values[3] = 77;  // not in use: not written
  // Each number goes on its own CR LF line with a trailing space, and non-negative ones are led by
  // a space: first the counts, then xCount + yCount = 3 values.
  EXPECT_EQ(cal_file_text(capture), " 2 \r\n 1 \r\n 300 \r\n-5 \r\n 0 \r\n");

  CalCapture current;
  current.values.fill(11);
  // read_cal_file starts from the capture passed in, so slots past the file's values keep
  // current's 11.
  const CalFileRead read = read_cal_file(file(cal_file_text(capture)), current);
  ASSERT_TRUE(read.capture) << read.error;
  EXPECT_EQ(read.capture->total(), 3);
  EXPECT_EQ(read.capture->values[0], 300);
  EXPECT_EQ(read.capture->values[1], -5);
  EXPECT_EQ(read.capture->values[2], 0);
  EXPECT_EQ(read.capture->values[3], 11);  // beyond the counts: as it was
}

TEST_F(CalFile, NumbersMayStandOnOneLineAndTheRestIsIgnored) {
  // Commas and spaces both separate numbers; after 1 + 1 values the rest of the line, "99 x", is
  // not read.
  const CalFileRead read = read_cal_file(file("1,1\r\n  12 ,-3 99 x\r\n"), CalCapture{});
  ASSERT_TRUE(read.capture) << read.error;
  EXPECT_EQ(read.capture->values[0], 12);
  EXPECT_EQ(read.capture->values[1], -3);
}

TEST_F(CalFile, BadFilesAreRefusedWithTheReason) {
  struct Case {
    const char* contents;
    const char* reason;
  };
  for (const Case c : {Case{"", "ends at line 1"},
                       Case{" 2 \r\n 1 \r\n 300 \r\n", "ends at line 4"},
                       Case{" 1 \r\n 1 \r\n abc \r\n 4 \r\n", "line 3 holds \"abc\""},
                       Case{" 1 \r\n 1 \r\n 4.5 \r\n 4 \r\n", "line 3 holds \"4.5\""},
                       Case{" 1 \r\n 0 \r\n 40000 \r\n", "line 3 holds \"40000\""},
                       Case{" 61 \r\n 61 \r\n", "claims 122 values; at most 121"},
                       Case{"-1 \r\n 2 \r\n 5 \r\n", "not counts"}}) {
    SCOPED_TRACE(c.contents);
    const CalFileRead read = read_cal_file(file(c.contents), CalCapture{});
    EXPECT_FALSE(read.capture);
    EXPECT_NE(read.error.find(c.reason), std::string::npos) << read.error;
  }
  // A missing file gets its own reason.
  const CalFileRead missing = read_cal_file(folder_ / "none.cal", CalCapture{});
  EXPECT_FALSE(missing.capture);
  EXPECT_NE(missing.error.find("cannot be opened"), std::string::npos);
}

}  // namespace
}  // namespace panelora::test
