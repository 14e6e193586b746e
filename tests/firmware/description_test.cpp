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

}  // namespace
}  // namespace fwemu
