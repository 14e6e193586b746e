// The message catalogue: built-in texts, or "errmsg.txt" as a whole.
#include <fstream>

#include "message_catalogue.h"
#include "panelora_fixture.h"

namespace panelora::test {
namespace {

// Test fixture for the message catalogue. write_raw opens the file in binary mode, so CR/LF pairs,
// NUL bytes and a missing final line end reach the loader exactly as given, on every platform.
class Catalogue : public PaneloraTest {
 protected:
  void write_raw(std::string_view name, const std::string& bytes) const {
    std::ofstream(folder / std::string(name), std::ios::binary) << bytes;
  }
};

std::vector<std::string> numbered_lines(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

// No catalogue file exists in the folder, so indices 0 to 52 give the built-in texts. Index 53 and
// anything past it, such as 100, give an empty string rather than failing.
TEST_F(Catalogue, WithoutAFileTheBuiltInTextsAreUsed) {
  const MessageCatalogue msgs = loadmsgs(folder);
  EXPECT_EQ(msgs[0], "No device was found");
  EXPECT_EQ(msgs[11], "Controll Reset Error");
  EXPECT_EQ(msgs[24], "Too many points ");
  EXPECT_EQ(msgs[52], "Open already!");
  EXPECT_EQ(msgs[53], "");
  EXPECT_EQ(msgs[100], "");
}

TEST_F(Catalogue, TheFileReplacesEveryMessageLineByLine) {
  std::vector<std::string> lines = numbered_lines(120);
  lines[0] = "";  // an empty first line is an empty message, not the default
  // The name is written in mixed case while other tests use lower case, so the loader is expected
  // to find the file whatever its case.
  write_file("ErrMsg.TXT", lines);
  const MessageCatalogue msgs = loadmsgs(folder);
  EXPECT_EQ(msgs[0], "");
  EXPECT_EQ(msgs[1], "line 2");
  EXPECT_EQ(msgs[52], "line 53");
  EXPECT_EQ(msgs[99], "line 100");
  EXPECT_EQ(msgs[100], "");  // lines 101..120 are ignored
}

TEST_F(Catalogue, ShortOrOddFilesLoseNothingAndReadNoFurther) {
  write_raw("errmsg.txt", "first\nsecond\r\n  third  ");  // LF only, no last line end
  MessageCatalogue msgs = loadmsgs(folder);
  EXPECT_EQ(msgs[0], "first");
  EXPECT_EQ(msgs[1], "second");
  EXPECT_EQ(msgs[2], "  third  ");  // whole, not trimmed
  EXPECT_EQ(msgs[3], "");

  // A line of 1 << 20 = 1,048,576 characters checks that there is no length cap. The second line
  // is built with an explicit length of 3 because a C string would end at the NUL.
  const std::string long_line(1 << 20, 'x');
  write_raw("errmsg.txt", long_line + "\r\n" + std::string("\0\x01\xff", 3) + "\r\n");
  msgs = loadmsgs(folder);
  EXPECT_EQ(msgs[0], long_line);
  EXPECT_EQ(msgs[1], std::string("\0\x01\xff", 3));

  // An empty file still replaces the built-ins: msgs[0] is empty, not "No device was found".
  write_raw("errmsg.txt", "");
  msgs = loadmsgs(folder);
  EXPECT_EQ(msgs[0], "");
}

TEST_F(Catalogue, TheWindowShowsTheFilesText) {
  up(R"({"virtual_clock": true, "controllers": []})");
  // The file has a single line, so only message 0 is replaced. The one dialog text must come from
  // the file, not from the built-in table.
  write_file("errmsg.txt", {"Kein Controller gefunden"});
  start();
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Kein Controller gefunden"});
}

}  // namespace
}  // namespace panelora::test
