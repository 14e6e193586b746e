// Identity texts of a machine description go on the serial line verbatim.
#include "fwemu/description.h"

#include <gtest/gtest.h>

namespace fwemu {
namespace {

TEST(Description, IdentityTextsMustBePrintableAscii) {
  const std::vector<std::string> bad{
      R"({"controllers":[{"name":"USB_DEVICE0","model":"QXRB72\r0"}]})",
      R"({"controllers":[{"name":"USB_DEVICE0","model":"QXRB720é"}]})",
      R"({"controllers":[{"name":"USB_DEVICE0","firmware":"V3\u0001"}]})",
      R"({"controllers":[{"name":"USB_DEVICE0","uu":"QXRB7200\r"}]})",
  };
  for (const auto& text : bad) EXPECT_THROW(parse_description(text), DescriptionError) << text;
  const auto ok = parse_description(R"({"controllers":[{"name":"USB_DEVICE0","model":"QX-A 7~0"}]})");
  EXPECT_EQ(ok.controllers.at(0).model, "QX-A 7~0");
}

TEST(Description, LineTimingDefaultsByInterface) {
  const auto d = parse_description(
      R"({"controllers":[{"name":"USB_DEVICE0"},{"name":"RS232_DEVICE0","baud":19200,"answer_ms":0}]})");
  EXPECT_EQ(d.controllers.at(0).baud, kUsbBaud);
  EXPECT_EQ(d.controllers.at(0).answer_ms, kDefaultAnswerMs);
  EXPECT_EQ(d.controllers.at(1).baud, 19200u);
  EXPECT_EQ(d.controllers.at(1).answer_ms, 0u);
  EXPECT_EQ(parse_description(R"({"controllers":[{"name":"RS232_DEVICE1"}]})").controllers.at(0).baud, 9600u);
  const auto again = parse_description(to_json(d));
  EXPECT_EQ(again.controllers.at(1).baud, 19200u);
}

TEST(Description, LineTimingOutOfRangeOrWrongTypeNamesTheField) {
  const std::vector<std::pair<std::string, std::string>> bad{
      {R"("baud":299)", "baud"},          {R"("baud":921601)", "baud"},  {R"("baud":9600.5)", "baud"},
      {R"("baud":"9600")", "baud"},       {R"("baud":-9600)", "baud"},   {R"("baud":null)", "baud"},
      {R"("answer_ms":1001)", "answer_ms"}, {R"("answer_ms":-1)", "answer_ms"},
      {R"("answer_ms":2.5)", "answer_ms"},  {R"("answer_ms":true)", "answer_ms"},
  };
  for (const auto& [field, name] : bad) {
    const std::string text = R"({"controllers":[{"name":"USB_DEVICE0",)" + field + "}]}";
    try {
      parse_description(text);
      ADD_FAILURE() << "accepted " << field;
    } catch (const DescriptionError& e) {
      EXPECT_NE(std::string(e.what()).find("controllers[0]: field \"" + name + "\""), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace fwemu
