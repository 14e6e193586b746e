/*
 * Checks the frame builders against the exact bytes they leave in the transmit buffer. Each frame
 * is 0x01, the text, then CR, and txlen() gives its length. buildgp and buildsp take two-character
 * fields, and any other length leaves txlen() at 0. The refusal tests build a valid UT frame
 * first, so a refusal has to clear it.
 */
#include <gtest/gtest.h>

#include <protocol/frames.h>

#include <string>

namespace kelc::protocol {
namespace {

// Cuts txbuf to txlen bytes, so nothing past the frame enters the comparisons.
std::string sent_bytes() { return txbuf().substr(0, static_cast<std::size_t>(txlen())); }

TEST(Frames, BuildcmdWrapsTheTextAsTyped) {
  buildcmd("UT");
  EXPECT_EQ(sent_bytes(), std::string("\x01UT\r"));
  EXPECT_EQ(txlen(), 4);

  // An empty command still gets its start byte and CR, making two bytes.
  buildcmd("");
  EXPECT_EQ(sent_bytes(), std::string("\x01\r"));
  EXPECT_EQ(txlen(), 2);

  buildcmd("Uu");  // case is kept
  EXPECT_EQ(sent_bytes(), std::string("\x01Uu\r"));
}

TEST(Frames, BuildgpAndBuildspMakeTheParameterFrames) {
  buildgp("9C");
  EXPECT_EQ(sent_bytes(), std::string("\x01GP9C\r"));
  EXPECT_EQ(txlen(), 6);

  buildsp("9F", "C8", "32");
  EXPECT_EQ(sent_bytes(), std::string("\x01\x53\x50\x39\x46\x43\x38\x33\x32\x0D", 10));
  EXPECT_EQ(txlen(), 10);
}

TEST(Frames, BuildersRefuseArgumentsOfAnotherLength) {
  struct Case {
    const char* address;
    const char* high;
    const char* low;
  };
  for (const Case c : {Case{"1", "00", "00"}, Case{"011", "00", "00"}, Case{"01", "0", "00"},
                       Case{"01", "00", "100"}, Case{"", "", ""}}) {
    SCOPED_TRACE(std::string(c.address) + "/" + c.high + "/" + c.low);
    buildcmd("UT");
    buildsp(c.address, c.high, c.low);
    EXPECT_EQ(txlen(), 0);
  }
  buildcmd("UT");
  buildgp("1");
  EXPECT_EQ(txlen(), 0);
  buildgp("123");
  EXPECT_EQ(txlen(), 0);
}

// hex2 pads to two digits but never truncates, so 0x100 gives three digits, and the builder that
// receives them refuses the field.
TEST(Frames, Hex2GivesTwoUpperCaseDigits) {
  EXPECT_EQ(hex2(0), "00");
  EXPECT_EQ(hex2(6), "06");
  EXPECT_EQ(hex2(0xAB), "AB");
  EXPECT_EQ(hex2(0x100), "100");  // too wide: the builders refuse it
  buildsp("01", hex2(0x100), "00");
  EXPECT_EQ(txlen(), 0);
}

}  // namespace
}  // namespace kelc::protocol
