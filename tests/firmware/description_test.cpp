// Machine descriptions: every field is known, typed and in its documented
// range, or the description is refused with the field named.
#include "fwemu/description.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fwemu {
namespace {

// Builds a one-controller description named RS232_DEVICE0 and pastes the fields right after the
// name, so the fields text must begin with a comma: controller(R"(,"com":3)") gives
// {"controllers":[{"name":"RS232_DEVICE0","com":3}]}.
std::string controller(std::string_view fields) {
  return R"({"controllers":[{"name":"RS232_DEVICE0")" + std::string(fields) + "}]}";
}

TEST(Description, IdentityTextsMustBePrintableAscii) {
  const std::vector<std::string> bad{
      R"({"controllers":[{"name":"USB_DEVICE0","model":"QXRB72\r0"}]})",
      R"({"controllers":[{"name":"USB_DEVICE0","model":"QXRB720é"}]})",
      R"({"controllers":[{"name":"USB_DEVICE0","firmware":"V3\u0001"}]})",
      R"({"controllers":[{"name":"USB_DEVICE0","uu":"QXRB7200\r"}]})",
  };
  // The streamed text shows which description was wrongly accepted.
  for (const auto& text : bad) EXPECT_THROW(parse_description(text), DescriptionError) << text;
  const auto ok = parse_description(R"({"controllers":[{"name":"USB_DEVICE0","model":"QX-A 7~0"}]})");
  EXPECT_EQ(ok.controllers.at(0).model, "QX-A 7~0");
}

// When baud and answer_ms are left out they take defaults that depend on the name's interface
// prefix. Values that are given, including an answer_ms of 0, are kept as written.
TEST(Description, LineTimingDefaultsByInterface) {
  const auto d = parse_description(
      R"({"controllers":[{"name":"USB_DEVICE0"},{"name":"RS232_DEVICE0","baud":19200,"answer_ms":0}]})");
  EXPECT_EQ(d.controllers.at(0).baud, kUsbBaud);
  EXPECT_EQ(d.controllers.at(0).answer_ms, kDefaultAnswerMs);
  EXPECT_EQ(d.controllers.at(1).baud, 19200u);
  EXPECT_EQ(d.controllers.at(1).answer_ms, 0u);
  // An RS232 controller with no baud gets 9600, unlike the USB default checked above.
  EXPECT_EQ(parse_description(R"({"controllers":[{"name":"RS232_DEVICE1"}]})").controllers.at(0).baud, 9600u);
  // Writing with to_json and parsing again must keep the explicit 19200 baud.
  const auto again = parse_description(to_json(d));
  EXPECT_EQ(again.controllers.at(1).baud, 19200u);
}

// The cases test both ends of each range (299 and 921601 for baud, -1 and 1001 for answer_ms) as
// well as fractions, strings, booleans, negatives and null. Each refusal must quote the full path
// of the field.
TEST(Description, LineTimingOutOfRangeOrWrongTypeNamesTheField) {
  const std::vector<std::pair<std::string, std::string>> bad{
      {R"("baud":299)", "baud"},          {R"("baud":921601)", "baud"},  {R"("baud":9600.5)", "baud"},
      {R"("baud":"9600")", "baud"},       {R"("baud":-9600)", "baud"},   {R"("baud":null)", "baud"},
      {R"("answer_ms":1001)", "answer_ms"}, {R"("answer_ms":-1)", "answer_ms"},
      {R"("answer_ms":2.5)", "answer_ms"},  {R"("answer_ms":true)", "answer_ms"},
  };
  for (const auto& [field, name] : bad) {
    // The bad field follows the name of a USB controller, so "baud":299 gives
    // {"controllers":[{"name":"USB_DEVICE0","baud":299}]}.
    const std::string text = R"({"controllers":[{"name":"USB_DEVICE0",)" + field + "}]}";
    try {
      parse_description(text);
      // Reached only if parse_description returns instead of throwing.
      ADD_FAILURE() << "accepted " << field;
    } catch (const DescriptionError& e) {
      // For the first case the text searched for is field "controllers[0].baud".
      EXPECT_NE(std::string(e.what()).find("field \"controllers[0]." + name + "\""), std::string::npos) << e.what();
    }
  }
}

// Numbers that used to wrap or truncate into some other valid value, names
// outside their form and fields nobody reads: each refused, naming the field.
TEST(Description, BadFieldsAreRefusedByName) {
  // 4294967296 is 2^32, which becomes 0 if cut to 32 bits. Only the first array entry is bad, and
  // the loop below fills the rest with zeros.
  std::string eeprom_huge = R"(,"eeprom":[4294967296)";
  std::string eeprom_half = R"(,"eeprom":[0.5)";
  // The loop adds 62 zeros, so each array has 63 entries and only entry 0 is out of form.
  for (int i = 1; i < 63; ++i) {
    eeprom_huge += ",0";
    eeprom_half += ",0";
  }
  eeprom_huge += "]";
  eeprom_half += "]";
  // The check is a substring match, so named may be only part of the message. Some numbers are
  // chosen so that cutting them to 32 bits would leave a valid value: com 4294967297 is 2^32+1 and
  // would read as 1, and windows_version.major 4294967302 would read as 6. The eeprom cases expect
  // the index [0] together with the count "word 1".
  const struct {
    std::string text;
    std::string named;
  } cases[] = {
      {controller(R"(,"com":4294967297)"), "\"controllers[0].com\" must lie in 1..255"},
      {controller(R"(,"com":1.9)"), "\"controllers[0].com\" must be a whole number"},
      {controller(R"(,"com":-1)"), "\"controllers[0].com\" must lie in 1..255"},
      {controller(R"(,"capability":10000)"), "\"controllers[0].capability\" must lie in 0..9999"},
      {controller(R"(,"com":"3")"), "\"controllers[0].com\" must be a whole number"},
      {controller(eeprom_huge), "\"controllers[0].eeprom[0]\" (word 1) must be a whole number in 0..65535"},
      {controller(eeprom_half), "\"controllers[0].eeprom[0]\" (word 1)"},
      {controller(R"(,"panel":{"display":2.5})"), "\"controllers[0].panel.display\" must be a whole number"},
      {controller(R"(,"panel":{"rotation":4294967296})"), "\"controllers[0].panel.rotation\" must lie in 0..3"},
      {controller(R"(,"panel":{"tilt":1})"), "controllers[0].panel: unknown field \"tilt\""},
      {controller(R"(,"attach":"usb")"), "\"controllers[0].attach\" must be one of linked, serial"},
      {controller(R"(,"pionter":"x11")"), "controllers[0]: unknown field \"pionter\""},
      {R"({"controllers":[{"name":"USB_DEVICE-0"}]})", "\"USB_DEVICE-0\" needs one device number digit 0..9"},
      {R"({"controllers":[{"name":"USB_DEVICE00"}]})", "\"USB_DEVICE00\" needs one device number digit"},
      {R"({"controllers":[{"name":"USB_DEVICE+1"}]})", "\"USB_DEVICE+1\" needs one device number digit"},
      {R"({"controllers":[{"name":"usb_device0"}]})", "must be USB_DEVICE<n> or RS232_DEVICE<n>"},
      {R"({"pionter":"x11"})", "description: unknown field \"pionter\""},
      {R"({"virtual_clock":1})", "\"virtual_clock\" must be true or false"},
      {R"({"pointer":"mouse"})", "\"pointer\" must be one of none, x11, uinput"},
      {R"({"windows_version":{"major":4294967302}})", "\"windows_version.major\" must lie in 0..255"},
      {R"({"windows_version":{"build":7601.5}})", "\"windows_version.build\" must be a whole number"},
      {R"({"controllers":{}})", "\"controllers\" must be an array"},
  };
  // Only DescriptionError is caught; any other exception escapes and fails the test.
  for (const auto& c : cases) {
    try {
      parse_description(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const DescriptionError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.named)) << c.text;
    }
  }
}

// Fields other parts of the machine read are known here, and what the
// machine writes back (run/machine.json) reads again unchanged.
TEST(Description, KnownFieldsAndItsOwnOutputAreAccepted) {
  // The values sit at their upper limits (com 255, capability 9999, device digit 9) and at the
  // lowest x_offset, -4095. The text also carries the fields desktop, attach and device.
  const auto d = parse_description(
      R"({"pointer":"none","desktop":"x11","controllers":[{"name":"RS232_DEVICE9","com":255,"capability":9999,
          "baud":9600,"answer_ms":5,"attach":"tty","device":"/dev/ttyUSB0","panel":{"display":16,"x_offset":-4095,"rotation":3}}]})");
  EXPECT_EQ(d.controllers.at(0).com_port, 255);
  // The device number is the name's last digit, so RS232_DEVICE9 gives 9.
  EXPECT_EQ(d.controllers.at(0).device_number, 9);
  EXPECT_EQ(parse_description(to_json(d)).controllers.at(0).panel, d.controllers.at(0).panel);
  // The built-in description must come through two rounds unchanged: its JSON after one parse must
  // equal the JSON written directly.
  EXPECT_EQ(to_json(parse_description(to_json(builtin_description()))), to_json(builtin_description()));
}

}  // namespace
}  // namespace fwemu
