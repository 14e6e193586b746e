// Each command's exact reply, and how frames are cut out of the byte stream.
#include "controller_fixture.h"

namespace fwemu::test {
namespace {

// One row of the table: the command text sent as a frame and the bytes that must come back.
struct CommandCase {
  const char* command;
  Bytes reply;
};

// Lets gtest name a failing case by its command text instead of dumping its bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << '"' << c.command << '"'; }

class CommandTable : public ControllerTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandTable, AnswersWithExactBytes) {
  // An exact byte comparison, so a missing or extra byte, such as a closing 0x0D, fails the case.
  EXPECT_EQ(exchange(GetParam().command), GetParam().reply);
}

// Commands are case-sensitive as written: "ii" and "Uu" are accepted while "ut" and "z" are
// refused. GP takes exactly two upper-case hex digits of a known address (01, 02, 03, 05, 10, 21
// and 81 to BF answer here; 00, 04, 22, 80 and C0 do not). SP takes such an address and exactly
// four upper-case hex digits. "Z" gets no reply at all, and the Uu reply has no closing 0x0D.
INSTANTIATE_TEST_SUITE_P(
    FactoryController, CommandTable,
    ::testing::Values(
        CommandCase{"UT", frame("QXRB7200")},
        CommandCase{"OI", frame("V32110")},
        CommandCase{"ii", frame("0004")},
        CommandCase{"Uu", bytes_of("\x01QXRB72002")},  // no closing 0x0D
        CommandCase{"Z", {}},
        CommandCase{"MI", kAck}, CommandCase{"MS", kAck}, CommandCase{"MP", kAck},
        CommandCase{"GP01", frame("1003")}, CommandCase{"GP02", frame("7D40")},
        CommandCase{"GP03", frame("0AFA")}, CommandCase{"GP05", frame("0064")},
        CommandCase{"GP10", frame("0800")}, CommandCase{"GP21", frame("0200")},
        CommandCase{"GP81", frame("0800")}, CommandCase{"GP9C", frame("0280")},
        CommandCase{"GP9F", frame("3296")}, CommandCase{"GPBF", frame("0000")},
        // Unknown or malformed addresses are refused.
        CommandCase{"GP80", kRefusal}, CommandCase{"GP00", kRefusal}, CommandCase{"GP04", kRefusal},
        CommandCase{"GP22", kRefusal}, CommandCase{"GPC0", kRefusal}, CommandCase{"GP9c", kRefusal},
        CommandCase{"GP9", kRefusal}, CommandCase{"GP9C0", kRefusal}, CommandCase{"GP", kRefusal},
        CommandCase{"SP9C0380", kAck}, CommandCase{"SP011234", kAck},
        CommandCase{"SP9C038", kRefusal}, CommandCase{"SP9C03800", kRefusal},
        CommandCase{"SP9C0G80", kRefusal}, CommandCase{"SP9C03a0", kRefusal},
        CommandCase{"SP800000", kRefusal}, CommandCase{"SP041234", kRefusal},
        CommandCase{"SP", kRefusal},
        CommandCase{"PL", kAck}, CommandCase{"R", kAck}, CommandCase{"RD", kAck}, CommandCase{"CA", kAck},
        CommandCase{"QC", kRefusal},  // no capture taken yet
        CommandCase{"ut", kRefusal}, CommandCase{"UTX", kRefusal}, CommandCase{"", kRefusal},
        CommandCase{"z", kRefusal}, CommandCase{"HELLO", kRefusal}));

// Model, firmware, capability and the Uu text are all taken from the description given at restart;
// capability 12 comes back as the decimal digits "0012", not hex.
TEST_F(ControllerTest, IdentityComesFromTheDescription) {
  ControllerDescription d = usb_controller();
  d.model = "QXLA1234";
  d.firmware = "V30100";
  d.capability = 12;
  d.uu = "ABCDEFGH1";
  restart(d);
  EXPECT_EQ(exchange("UT"), frame("QXLA1234"));
  EXPECT_EQ(exchange("OI"), frame("V30100"));
  EXPECT_EQ(exchange("ii"), frame("0012"));
  EXPECT_EQ(exchange("Uu"), bytes_of("\x01" "ABCDEFGH1"));
}

// Every byte but the closing 0x0D leaves nothing due; only the last one completes the frame and
// queues the reply.
TEST_F(ControllerTest, FrameArrivingBytewiseIsAnsweredOnlyWhenComplete) {
  const Bytes ut = frame("UT");
  for (size_t i = 0; i + 1 < ut.size(); ++i) {
    controller().receive(std::span(&ut[i], 1), now_);
    EXPECT_FALSE(controller().next_due().has_value()) << "after byte " << i;
  }
  controller().receive(std::span(&ut.back(), 1), now_);
  EXPECT_EQ(controller().take_due(now_ + kPromptMs), frame("QXRB7200"));
}

TEST_F(ControllerTest, StreamCuttingCases) {
  struct Case {
    const char* what;
    Bytes input;
    Bytes output;
  };
  // 0x01 and 65 'A' make 66 bytes before the 0x0D, past what the controller keeps, so the frame is
  // dropped without a reply.
  Bytes overlong{0x01};
  overlong.insert(overlong.end(), 65, 'A');  // 66 bytes and still no 0x0D
  overlong.push_back(0x0D);
  // 0x01 and 63 'A' make 64 bytes: still a frame, answered with a refusal since its body is no
  // command.
  Bytes longest{0x01};
  longest.insert(longest.end(), 63, 'A');  // 64 bytes without the 0x0D: still kept
  longest.push_back(0x0D);
  Bytes after_overlong = overlong;
  const Bytes ut = frame("UT");
  after_overlong.insert(after_overlong.end(), ut.begin(), ut.end());

  // Bytes before a 0x01 are noise; a second 0x01 starts the frame over; several frames in one
  // piece are answered in the order they came.
  const std::vector<Case> cases{
      {"noise before a frame is skipped", bytes_of("ab\rUT\r\x7F\x01UT\r"), frame("QXRB7200")},
      {"a new frame start abandons the unfinished one", bytes_of("\x01U\x01UT\r"), frame("QXRB7200")},
      {"two frames in one piece, answered in order", bytes_of("\x01UT\r\x01MI\r"),
       [] { Bytes b = frame("QXRB7200"); b.insert(b.end(), kAck.begin(), kAck.end()); return b; }()},
      {"an overlong frame is dropped", overlong, {}},
      {"the frame after an overlong one is answered", after_overlong, frame("QXRB7200")},
      {"a 64-byte frame body is still a frame", longest, kRefusal},
      {"a lone carriage return is noise", bytes_of("\r\r"), {}},
  };
  for (const auto& c : cases) {
    // Each case gets its own controller in its own directory, so bytes left over from one case
    // cannot reach the next.
    TempDir dir;
    Controller fresh(usb_controller(), dir.path());
    fresh.receive(c.input, now_);
    EXPECT_EQ(fresh.take_due(now_ + kPromptMs), c.output) << c.what;
  }
}

// No reply before the frame has crossed the line, the firmware has answered
// and the reply has crossed back; replies share the line one after another.
TEST_F(ControllerTest, RepliesFallDueAfterWireAndAnswerTime) {
  // At 9600 baud a byte takes 10 bits, 1.0417 ms; answer_ms adds the firmware's own time before
  // the reply starts back.
  ControllerDescription slow = usb_controller();
  slow.baud = 9600;  // 1.0417 ms a byte
  slow.answer_ms = 10;
  restart(slow);
  controller().receive(frame("UT"), 5000);  // 4 + 10 + 10 bytes' time: 24.6 ms
  EXPECT_TRUE(controller().take_due(5000).empty()) << "nothing before the write has even left";
  // UT's 4 bytes take 4.17 ms, the answer 10 ms and the 10-byte reply 10.42 ms: 24.58 ms, due at
  // 5025.
  EXPECT_EQ(controller().next_due(), 5025u);
  EXPECT_TRUE(controller().take_due(5024).empty());
  EXPECT_EQ(controller().take_due(5025), frame("QXRB7200"));

  const Bytes two = [] { Bytes b = frame("GP81"); const Bytes mi = frame("MI"); b.insert(b.end(), mi.begin(), mi.end()); return b; }();
  controller().receive(two, 6000);  // GP81 arrives at 6.25, MI at 10.42 ms
  // 6.25 + 10 + 6.25 = 22.5 ms falls on 6023; in each case here a due time with a fraction lands
  // on the next whole millisecond.
  EXPECT_EQ(controller().next_due(), 6023u);  // 6.25 + 10 + 6.25 (6-byte reply)
  EXPECT_EQ(controller().take_due(6023).size(), 6u);
  EXPECT_TRUE(controller().take_due(6025).empty()) << "MI's answer waits for the line";
  EXPECT_EQ(controller().take_due(6026), kAck);  // 10.42 + 10 = 20.42 < 22.5 busy, + 3.13
  EXPECT_FALSE(controller().next_due().has_value());
}

}  // namespace
}  // namespace fwemu::test
