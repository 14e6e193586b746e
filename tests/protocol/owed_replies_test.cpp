// The count of replies a controller on the program's own line still owes.
#include <protocol/owed_replies.h>

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace kelc::protocol {
namespace {

// Copies the text of a frame, written with \x01 and \r, into the byte form OwedReplies takes.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// After GP81 is sent, a different frame must wait, while GP81 itself and the Z frame need not. A
// second GP81 makes two replies owed. The two pieces taken make up one reply, so one reply stays
// owed until a second full reply is taken.
TEST(OwedReplies, ADifferentFrameWaitsForTheRepliesStillOwed) {
  OwedReplies owed;
  const auto gp81 = bytes("\x01GP81\r"), gp82 = bytes("\x01GP82\r");
  EXPECT_FALSE(owed.must_settle_before(gp81, 1000)) << "nothing owed yet";
  owed.sent(gp81, 1000);
  EXPECT_TRUE(owed.must_settle_before(gp82, 1100));
  EXPECT_FALSE(owed.must_settle_before(gp81, 1100)) << "the same frame: any of its replies answers it";
  EXPECT_FALSE(owed.must_settle_before(bytes("\x01Z\r"), 1100)) << "the wake frame is never answered";
  owed.sent(gp81, 1100);
  owed.taken(bytes("\x01" "12"));  // the first reply, in two pieces
  owed.taken(bytes("AB\r"));
  EXPECT_TRUE(owed.must_settle_before(gp82, 1200)) << "the retry's reply is still owed";
  // The literal is split so that the escape \x01 does not swallow the digits 1 and 2 that follow
  // it.
  owed.taken(bytes("\x01" "12AB\r"));
  EXPECT_FALSE(owed.must_settle_before(gp82, 1200));
}

// A UT reply owed since 1000 still holds back MS 1 ms short of kReplyLifetimeMs and stops holding
// it back at exactly that age. The reply taken afterwards then settles MS, and nothing remains
// owed for UT.
TEST(OwedReplies, RepliesOwedPastTheirLifetimeAreLost) {
  OwedReplies owed;
  owed.sent(bytes("\x01UT\r"), 1000);
  EXPECT_TRUE(owed.must_settle_before(bytes("\x01MS\r"), 1000 + kReplyLifetimeMs - 1));
  EXPECT_FALSE(owed.must_settle_before(bytes("\x01MS\r"), 1000 + kReplyLifetimeMs));
  owed.sent(bytes("\x01MS\r"), 1000 + kReplyLifetimeMs);
  owed.taken(bytes("\x01" "0\r"));
  EXPECT_FALSE(owed.must_settle_before(bytes("\x01UT\r"), 1000 + kReplyLifetimeMs)) << "the lost one is forgotten";
}

}  // namespace
}  // namespace kelc::protocol
