// The parameter backup file: its exact text, its check sum, and what a
// reader refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup_file.h"

namespace outside {
namespace {

// Splits the text at each CR LF and returns the pieces without their ends. A last piece with no CR
// LF after it is not returned, and the expect reports it. For example, "a\r\nb" gives {"a"} and
// leaves start at 3 against a size of 4. Empty text gives no lines and passes.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
  return lines;
}

BackupContents sample() {
  BackupContents b;
  // Word k gets high byte k*7 and low byte 255-k, so each word differs from the others. Word 0 is
  // {0, 255}, the first word line. Word 34 is {238, 221}, the last word line checked below.
  for (int k = 0; k < kBackupWords; ++k) b.words[static_cast<size_t>(k)] = {static_cast<uint8_t>(k * 7), static_cast<uint8_t>(255 - k)};
  // The asserts below find these values in order from report mode on: 3 on the first settings
  // line, sound type 2 two lines later, rotation 2, then 12000 and 150 for the buzzer.
  b.settings = {3, 1, 2, 400, 1, 10, 1, 1, 1, 0, 2, 12000, 150};
  return b;
}

// Replaces one line (1-based) of a file's text.
std::string with_line(std::string text, int number, const std::string& content) {
  std::vector<std::string> lines = lines_of(text);
  lines.at(static_cast<size_t>(number - 1)) = content;
  std::string out;
  // Every line, the last one too, gets its CR LF back, so an unchanged file comes out byte for
  // byte.
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

TEST(BackupFile, DefaultsWithZeroWordsSumTo2025) {
  // All-zero parameter words with the default settings. The expected check sum 2025 then comes
  // from the settings alone.
  const std::string text = format_backup(BackupContents{});
  const std::vector<std::string> lines = lines_of(text);
  // One header line, 35 word lines, 13 settings lines, the repeated sound type, the sum and the
  // footer.
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[0], "!!!__Don't_Modify_This_File_Please__!!");
  EXPECT_EQ(lines[1], " 0  0 ");
  EXPECT_EQ(lines[35], " 0  0 ");
  EXPECT_EQ(lines[36], " 1 ");      // report mode
  EXPECT_EQ(lines[39], " 1000 ");   // right-click time
  EXPECT_EQ(lines[49], " 1 ");      // sound type again
  EXPECT_EQ(lines[50], " 2025 ");
  EXPECT_EQ(lines[51], "   !!! Don't Modify This File Please !!!");
}

TEST(BackupFile, WordsAndSettingsStandWhereTheyBelong) {
  // The sample's sum is not a fixed number here: it is taken from backup_checksum and printed the
  // same way.
  const std::vector<std::string> lines = lines_of(format_backup(sample()));
  EXPECT_EQ(lines[1], " 0  255 ");
  EXPECT_EQ(lines[35], " 238  221 ");  // word 35
  EXPECT_EQ(lines[36], " 3 ");
  EXPECT_EQ(lines[38], " 2 ");
  EXPECT_EQ(lines[46], " 2 ");        // rotation
  EXPECT_EQ(lines[47], " 12000 ");
  EXPECT_EQ(lines[48], " 150 ");
  EXPECT_EQ(lines[49], " 2 ");
  EXPECT_EQ(lines[50], print_number(backup_checksum(sample())));
  // Numbers are written with a leading space where there is no minus sign, and with one trailing
  // space, so -5 prints as "-5 " and 12000 as " 12000 ".
  EXPECT_EQ(print_number(-5), "-5 ");
}

TEST(BackupFile, ReadsBackWhatWasWrittenAlsoWithBareLineFeeds) {
  const std::string text = format_backup(sample());
  ParsedBackup parsed = parse_backup(text);
  ASSERT_TRUE(parsed.contents) << parsed.error;
  EXPECT_EQ(*parsed.contents, sample());
  std::string bare;
  // Every CR is dropped, so the second parse must take lines that end in a bare LF.
  for (const char c : text)
    if (c != '\r') bare += c;
  parsed = parse_backup(bare);
  ASSERT_TRUE(parsed.contents) << parsed.error;
  EXPECT_EQ(*parsed.contents, sample());
}

TEST(BackupFile, RefusesDamagedFilesNamingTheLine) {
  const std::string good = format_backup(sample());
  const long sum = backup_checksum(sample());
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "0 lines"},
      {good.substr(0, good.rfind("\r\n", good.size() - 3) + 2), "51 lines"},
      {good + "\r\n", "53 lines"},
      {with_line(good, 51, print_number(sum + 1)), "line 51: the check sum is"},
      {with_line(good, 51, ""), "line 51"},
      {with_line(good, 1, "Modify_This_File"), "line 1"},
      {with_line(good, 52, "end"), "line 52"},
      {with_line(good, 2, " 0  256 "), "line 2"},
      {with_line(good, 3, " 14 "), "line 3"},
      {with_line(good, 4, " 14  25x3 "), "line 4"},
      {with_line(good, 37, " 4 "), "line 37"},
      {with_line(good, 40, " 299 "), "line 40"},
      {with_line(good, 47, " -1 "), "line 47"},
      {with_line(good, 48, " 12001 "), "line 48"},
      {with_line(good, 50, " 1 "), "line 50"},
  };
  // Every case must be refused with no contents, and its error must contain the expected part.
  for (const Case& c : cases) {
    const ParsedBackup parsed = parse_backup(c.text);
    EXPECT_FALSE(parsed.contents) << c.error;
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
  }
  // A changed value with a sum that no longer adds up is caught by the sum.
  const ParsedBackup changed = parse_backup(with_line(good, 10, " 1  2 "));
  EXPECT_FALSE(changed.contents);
  EXPECT_NE(changed.error.find("line 51"), std::string::npos) << changed.error;
}

}  // namespace
}  // namespace outside
