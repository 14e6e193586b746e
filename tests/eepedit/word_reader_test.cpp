// The retry rules of a word read on their own, for both ways of counting
// the attempts: a scripted run of good and failed replies per word.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "word_reader.h"

namespace romsmith::test {
namespace {

using kelc::protocol::Reply;

Reply reply_of(std::string_view bytes) {
  Reply reply;
  std::memcpy(reply.bytes.data(), bytes.data(), std::min(bytes.size(), reply.bytes.size()));
  reply.count = static_cast<int>(bytes.size());
  return reply;
}

const Reply kGood = reply_of("\x01" "12AB\r");
const Reply kSilent{};

// Reads words until the read ends; each word fails `failures[i]` times before
// it answers. Returns '+' for a word read and '?' for one given up.
std::string run(WordReader::AttemptCount counting, const std::vector<int>& failures) {
  WordReader reader(counting);
  std::string outcome;
  for (int left : failures) {
    const WordReader::Result result = reader.read([&] { return left-- > 0 ? kSilent : kGood; });
    outcome += result.word ? '+' : '?';
    if (result.end_read) break;
  }
  return outcome;
}

TEST(WordReader, GivesUpAndEndsAsTheDriverReadCounts) {
  const auto per_word = WordReader::AttemptCount::per_word;
  EXPECT_EQ(run(per_word, {5, 0}), "++");          // the sixth try still counts
  EXPECT_EQ(run(per_word, {6, 1, 0}), "??+");      // after a give-up, one failure is enough
  EXPECT_EQ(run(per_word, {6, 0, 3}), "?++");      // a good reply starts the count again
  EXPECT_EQ(run(per_word, {6, 1, 1, 1, 0}), "????");  // the fourth give-up in a row ends it
  EXPECT_EQ(run(per_word, {6, 1, 1, 0, 6, 1, 1, 0}), "???+???+");
}

TEST(WordReader, OnTheSerialLineTheAttemptsAddUpOverTheWholeRead) {
  const auto whole_read = WordReader::AttemptCount::whole_read;
  EXPECT_EQ(run(whole_read, {3, 2, 0}), "++" "+");
  EXPECT_EQ(run(whole_read, {3, 3, 0}), "+?+");    // the sixth failure of the read gives up
  EXPECT_EQ(run(whole_read, {5, 0, 1, 0}), "++?+");
}

TEST(WordReader, OnlyExactlySixBytesWithUpperCaseDigitsAreAWord) {
  const struct {
    std::string_view bytes;
    bool word;
  } cases[] = {
      {"\x01" "12AB\r", true},  {"\x01" "12ab\r", false}, {"\x01" "12AB\r\r", false},
      {"\x01" "12A\r", false},  {"\x02" "12AB\r", false}, {"\x01" "12AB\n", false},
      {"\x01" "1%AB\r", false}, {"\x01" "FFFF\r", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bytes));
    EXPECT_EQ(word_from_reply(reply_of(c.bytes)).has_value(), c.word);
  }
  EXPECT_EQ(word_from_reply(kGood), (EepromWord{0x12, 0xAB}));
}

}  // namespace
}  // namespace romsmith::test
