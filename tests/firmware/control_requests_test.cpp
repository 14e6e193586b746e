// The JSON control requests of an emulated controller.
#include "controller_fixture.h"

#include <nlohmann/json.hpp>

namespace fwemu::test {
namespace {

using nlohmann::json;

// Sends control requests to the fixture's controller at the fixture's current time.
class ControlRequestTest : public ControllerTest {
 protected:
  // The answer is parsed with exceptions off, so an answer that is not JSON fails an expectation
  // instead of throwing; every answer, good or refused, must carry a boolean "ok".
  json request(std::string_view text) {
    const std::string answer = handle_control_request(controller(), text, now_);
    json j = json::parse(answer, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << answer;
    EXPECT_TRUE(j.contains("ok") && j["ok"].is_boolean()) << answer;
    return j;
  }
};

TEST_F(ControlRequestTest, TouchAndTapReachTheLine) {
  // A touch report is five bytes: 0x81 for pen down, then x and y each as 7-bit groups, low group
  // first. 300 = 2 × 128 + 44 gives 0x2C 0x02, and 5000 = 39 × 128 + 8 gives 0x08 0x27.
  json a = request(R"({"cmd":"touch","x":300,"y":5000,"down":true})");
  EXPECT_EQ(a["ok"], true);
  EXPECT_EQ(a["reported"], true);
  EXPECT_TRUE(controller().pen_down());
  EXPECT_EQ(controller().take_due(now_), (Bytes{0x81, 0x2C, 0x02, 0x08, 0x27}));

  EXPECT_EQ(request(R"({"cmd":"touch","x":300,"y":5000,"down":false})")["ok"], true);
  EXPECT_FALSE(controller().pen_down());
  // Lifting the pen sends the same coordinates under 0x80.
  EXPECT_EQ(controller().take_due(now_), (Bytes{0x80, 0x2C, 0x02, 0x08, 0x27}));

  EXPECT_EQ(request(R"({"cmd":"tap","x":16383,"y":0})")["ok"], true);
  // A tap queues a down report followed by an up report; 16383 is the top of the 14-bit range,
  // 0x7F 0x7F.
  EXPECT_EQ(controller().take_due(now_), (Bytes{0x81, 0x7F, 0x7F, 0x00, 0x00, 0x80, 0x7F, 0x7F, 0x00, 0x00}));

  // After MI a touch is accepted but queues nothing, and the answer says so with "reported":
  // false.
  exchange("MI");
  a = request(R"({"cmd":"tap","x":1,"y":1})");
  EXPECT_EQ(a["ok"], true);
  EXPECT_EQ(a["reported"], false) << "the caller learns the touch went nowhere";
  EXPECT_FALSE(controller().next_due().has_value());
}

TEST_F(ControlRequestTest, FaultRequestsSetModeCountAndDelay) {
  // A count of 1 refuses exactly one frame; the next UT is answered normally.
  json a = request(R"({"cmd":"fault","mode":"nak","count":1})");
  EXPECT_EQ(a["ok"], true);
  EXPECT_EQ(a["fault"], "nak");
  EXPECT_EQ(a["remaining"], 1);
  EXPECT_EQ(exchange("UT"), kRefusal);
  EXPECT_EQ(exchange("UT"), frame("QXRB7200"));

  EXPECT_EQ(request(R"({"cmd":"fault","mode":"late","ms":250})")["ok"], true);
  controller().receive(frame("MI"), now_);
  // The late fault adds its 250 ms on top of the 3 ms of line and answer time; "remaining" of -1
  // marks a fault with no count.
  EXPECT_EQ(controller().next_due(), now_ + 250 + 3);  // + line and answer time
  EXPECT_EQ(controller().fault().remaining, -1);

  // "unplug" shows in both the controller and the status request, and mode "none" clears it.
  EXPECT_EQ(request(R"({"cmd":"fault","mode":"unplug"})")["ok"], true);
  EXPECT_TRUE(controller().unplugged());
  EXPECT_EQ(request(R"({"cmd":"status"})")["unplugged"], true);
  EXPECT_EQ(request(R"({"cmd":"fault","mode":"none"})")["ok"], true);
  EXPECT_FALSE(controller().unplugged());
}

TEST_F(ControlRequestTest, StatusAndEepromDescribeTheController) {
  exchange("MP");
  controller().touch(5, 5, true, now_);
  // The fault mode, its remaining count, the pen and the MP mode all show in the status answer.
  controller().set_fault({FaultMode::Short, 3, 0});
  const json s = request(R"({"cmd":"status"})");
  EXPECT_EQ(s["ok"], true);
  EXPECT_EQ(s["name"], "USB_DEVICE0");
  EXPECT_EQ(s["interface"], "usb");
  EXPECT_EQ(s["model"], "QXRB7200");
  EXPECT_EQ(s["firmware"], "V32110");
  EXPECT_EQ(s["capability"], 4);
  EXPECT_EQ(s["fault"], "short");
  EXPECT_EQ(s["remaining"], 3);
  EXPECT_EQ(s["reporting"], true);
  EXPECT_EQ(s["mode"], "point");
  EXPECT_EQ(s["pen_down"], true);
  EXPECT_EQ(s["unplugged"], false);

  // Address 0x9F is word 31 (0x9F − 0x80), so the eeprom request reports 0x1428 at index 31 of its
  // 64 words.
  exchange("SP9F1428");
  const json e = request(R"({"cmd":"eeprom"})");
  ASSERT_EQ(e["words"].size(), 64u);
  EXPECT_EQ(e["words"][31], 0x1428);
  EXPECT_EQ(e["words"][26], 0x7D40);
}

TEST_F(ControlRequestTest, BadRequestsAreRefusedAndChangeNothing) {
  // Broken or non-object JSON, a missing or non-string cmd, unknown or wrong-case names,
  // coordinates outside 0 to 16383 or not whole numbers, a missing coordinate, a non-boolean down,
  // a bad or missing fault mode, counts that are not positive integers, late without ms or with ms
  // out of range, ms given to nak, and a string that is not valid UTF-8.
  const std::vector<std::string> bad{
      "",
      "not json",
      "{\"cmd\":\"touch\"",
      "[1,2]",
      "{}",
      R"({"cmd":5})",
      R"({"cmd":"jump"})",
      R"({"cmd":"TOUCH","x":1,"y":1})",
      R"({"cmd":"touch","x":-1,"y":0})",
      R"({"cmd":"touch","x":16384,"y":0})",
      R"({"cmd":"touch","x":0,"y":99999999999999999999})",
      R"({"cmd":"touch","x":1.5,"y":0})",
      R"({"cmd":"touch","x":"12","y":0})",
      R"({"cmd":"touch","x":12})",
      R"({"cmd":"touch","x":1,"y":1,"down":"yes"})",
      R"({"cmd":"tap","y":1})",
      R"({"cmd":"fault"})",
      R"({"cmd":"fault","mode":"melt"})",
      R"({"cmd":"fault","mode":"Nak"})",
      R"({"cmd":"fault","mode":"nak","count":0})",
      R"({"cmd":"fault","mode":"nak","count":-2})",
      R"({"cmd":"fault","mode":"nak","count":"3"})",
      R"({"cmd":"fault","mode":"late"})",
      R"({"cmd":"fault","mode":"late","ms":-1})",
      R"({"cmd":"fault","mode":"late","ms":100000000})",
      R"({"cmd":"fault","mode":"nak","ms":10})",
      "{\"cmd\":\"\xff\xfe\"}",
  };
  for (const auto& text : bad) {
    const json a = request(text);
    EXPECT_EQ(a["ok"], false) << text;
    EXPECT_TRUE(a.contains("error") && a["error"].is_string() && !a["error"].get<std::string>().empty()) << text;
  }
  // After all these refusals nothing is queued, the pen is up and no fault is set: a refused
  // request leaves the controller as it was.
  EXPECT_FALSE(controller().next_due().has_value());
  EXPECT_FALSE(controller().pen_down());
  EXPECT_EQ(controller().fault().mode, FaultMode::None);
}

}  // namespace
}  // namespace fwemu::test
