// The split of controller input into touch reports and reply bytes, and the
// bound of the read buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_parser.h"
#include "read_buffer.h"

namespace nvtmgr {
namespace {

using Bytes = std::vector<uint8_t>;

// The first byte has bit 7 set and bit 0 set for pen-down. Each coordinate follows as its low 7
// bits and then the rest: 1234 becomes 0x52 and 9, and 16383 becomes 0x7F and 0x7F.
Bytes report(uint16_t x, uint16_t y, bool down) {
  return {static_cast<uint8_t>(0x80 | (down ? 1 : 0)), static_cast<uint8_t>(x & 0x7F),
          static_cast<uint8_t>(x >> 7), static_cast<uint8_t>(y & 0x7F), static_cast<uint8_t>(y >> 7)};
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const Bytes kAck{0x01, '0', 0x0D};

// One parser takes the pieces in order, and then the reply bytes and touches it gave out must
// equal the expected ones.
struct Case {
  const char* name;
  std::vector<Bytes> pieces;  // fed one after another
  Bytes replies;
  std::vector<TouchReport> touches;
};

TEST(InputParser, SeparatesReportsFromReplies) {
  // In the cut case x = 0x10 | 0x02<<7 = 272 and y = 0x30 | 0x04<<7 = 560. In the dropped case the
  // 0x80 byte of the next report starts anew and discards 0x81 0x01.
  const std::vector<Case> cases = {
      {"reply only", {kAck}, kAck, {}},
      {"report only", {report(16383, 0, true)}, {}, {{16383, 0, true}}},
      {"report between replies", {join({kAck, report(1234, 5678, false), kAck})}, join({kAck, kAck}),
       {{1234, 5678, false}}},
      {"report cut across reads",
       {Bytes{0x81, 0x10}, Bytes{0x02}, Bytes{0x30, 0x04}},
       {},
       {{0x10 | 0x02 << 7, 0x30 | 0x04 << 7, true}}},
      {"cut report dropped by the next one", {join({Bytes{0x81, 0x01}, report(7, 9, false)})}, {}, {{7, 9, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputParser parser;
    ReadBuffer replies;
    std::vector<TouchReport> touches;
    for (const Bytes& piece : c.pieces) parser.feed(piece, replies, touches);
    // Taking up to 1000 bytes drains everything that was kept.
    EXPECT_EQ(replies.take(1000), c.replies);
    EXPECT_EQ(touches, c.touches);
  }
}

TEST(ReadBuffer, KeepsTheNewestBytesWhenFull) {
  // Capacity 4: six bytes come in, so 1 and 2 are dropped and 3 to 6 stay. take returns the oldest
  // kept bytes first.
  ReadBuffer buffer(4);
  buffer.append(Bytes{1, 2, 3});
  buffer.append(Bytes{4, 5, 6});
  EXPECT_EQ(buffer.size(), 4u);
  EXPECT_EQ(buffer.dropped(), 2u);
  EXPECT_EQ(buffer.take(2), (Bytes{3, 4}));
  EXPECT_EQ(buffer.take(10), (Bytes{5, 6}));
  EXPECT_EQ(buffer.size(), 0u);
}

}  // namespace
}  // namespace nvtmgr
