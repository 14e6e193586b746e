// The callers' binding: the library loaded by name on first use, each export
// bound at its first call, failures reported once and never a crash.
#include <kelapi/binding.h>

#include <array>
#include <string>
#include <vector>

#include "api_test_support.h"
#include "run_program.h"

namespace kelapi::test {
namespace {

class Binding : public ::testing::Test {
 protected:
  // Unloading first makes each test bind from scratch, so the once-only reports start over. Every
  // report lands in messages.
  void SetUp() override {
    binding::unload();
    binding::set_reporter([this](std::string_view message) { messages.emplace_back(message); });
  }
  void TearDown() override {
    // Restores the default name and reporter, so later tests bind the real library and report to
    // standard error.
    binding::unload();
    binding::set_library_name("kelapi");
    binding::set_reporter({});
  }

  std::vector<std::string> messages;
};

TEST_F(Binding, MissingExportsFailWithTheirFailureValueAndAreReportedOnce) {
  // This library answers GetExistControllers and OpenController, with 7 and 123, but has none of
  // the exports called after them.
  binding::set_library_name(kelc::test::program_path("fake-kelapi/libkelapi.so").string());

  EXPECT_EQ(bound::GetExistControllers(), 7);
  EXPECT_EQ(bound::OpenController("USB_DEVICE0"), 123);
  // Exports that exist are bound without any report.
  EXPECT_TRUE(messages.empty());

  EXPECT_EQ(bound::CloseController(200), 0);
  // A second call to the same missing export returns 0 again, with no second report.
  EXPECT_EQ(bound::CloseController(200), 0);
  std::array<char, 20> name{};
  EXPECT_EQ(bound::GetUSBControllerName(1, name.data(), 19), 0);
  EXPECT_EQ(bound::ReadLength(200), 0u);
  // There is one report per missing export, under the name that was looked up, so
  // GetUSBControllerName appears under its decorated name.
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "kelapi: the Touch API library has no export \"CloseController\"; calls to it fail",
                          "kelapi: the Touch API library has no export \"?GetUSBControllerName@@YGHEPADE@Z\"; "
                          "calls to it fail",
                          "kelapi: the Touch API library has no export \"ReadLength\"; calls to it fail"}));
}

TEST_F(Binding, AMissingLibraryFailsEveryCallAndIsReportedOnce) {
  binding::set_library_name("/nonexistent/libkelapi.so");
  // -1 is OpenController's failure value. The two other calls return 0.
  EXPECT_EQ(bound::OpenController("USB_DEVICE0"), -1);
  EXPECT_EQ(bound::GetExistControllers(), 0);
  EXPECT_EQ(bound::WriteBuffer(200, "\x01UT\r", 4), 0);
  // The failed load is reported once, naming the first call that tried it, not once per call.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "kelapi: cannot load the Touch API library \"/nonexistent/libkelapi.so\" (error 126); "
            "OpenController and every other library call fail");
}

TEST_F(Binding, TheDefaultReporterWritesToStandardError) {
  binding::set_reporter({});
  binding::set_library_name("/nonexistent/libkelapi.so");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bound::CloseController(200), 0);
  EXPECT_EQ(bound::CloseController(200), 0);
  // The default reporter adds a newline, and it still reports only once for two calls.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "kelapi: cannot load the Touch API library \"/nonexistent/libkelapi.so\" (error 126); "
            "CloseController and every other library call fail\n");
}

TEST_F(Binding, TheRealLibraryIsBoundByNameIncludingDecoratedExports) {
  kelc::test::TestMachine machine;
  // The machine's default description has two controllers. Earlier connections are ended before
  // the controllers are counted.
  close_all_connections();
  EXPECT_EQ(bound::GetExistControllers(), 2);
  std::array<char, 20> name{};
  EXPECT_EQ(bound::GetUSBControllerName(1, name.data(), 19), 1);
  EXPECT_STREQ(name.data(), "USB_DEVICE0");
  const int handle = bound::OpenController("RS232_DEVICE0");
  EXPECT_EQ(handle, 100);
  // The handle is passed cast to a pointer-sized value, the type SetUpEventHandle's signature
  // takes.
  EXPECT_EQ(bound::SetUpEventHandle(reinterpret_cast<void*>(intptr_t{handle}), nullptr), 1);
  EXPECT_EQ(bound::WriteBuffer(handle, "\x01UT\r", 4), 1);
  Sleep(50);  // the reply crosses the line
  // The 10 bytes of the reply are waiting to be read.
  EXPECT_EQ(bound::ReadLength(handle), 10u);
  EXPECT_EQ(bound::CloseController(handle), 1);
  EXPECT_TRUE(messages.empty());
  // The controller received exactly the four bytes written, logged in hex.
  EXPECT_EQ(received(machine, "RS232_DEVICE0"), std::vector<std::string>{"01 55 54 0D"});
}

TEST_F(Binding, ProgramsBindTheSettingsExportsIncludingTheDecoratedOne) {
  kelc::test::TestMachine machine;
  close_all_connections();
  ASSERT_EQ(bound::GetExistControllers(), 2);
  const int handle = bound::OpenController("USB_DEVICE0");
  EXPECT_EQ(bound::SetRotation(handle, 1), 1);
  EXPECT_EQ(bound::GetRotation(handle), 1);
  EXPECT_EQ(bound::EnableDownSound(handle, 1), 1);
  // 1000 is what the right-click time reads when nothing has set it in this test.
  EXPECT_EQ(bound::GetRightClickTime(handle), 1000);
  EXPECT_EQ(bound::SetTouchSensitivity(handle, 3), 1);
  EXPECT_EQ(bound::GetTouchSensitivity(handle), 3);
  EXPECT_EQ(bound::SetDoubleClickSpeed(handle, 4), 1);
  EXPECT_EQ(bound::GetDoubleClickSpeed(handle), 4);
  EXPECT_EQ(bound::GetDisplayNumber(handle), 0);
  EXPECT_EQ(bound::Get_Sound_Type(), 1);
  EXPECT_EQ(bound::Set_Manual_RightClick_Status(1), 1);
  EXPECT_EQ(bound::Get_Manual_RightClick_Status(), 1);
  std::array<char, 60> text{};
  EXPECT_EQ(bound::GetAPIVersion(handle, text.data(), 59), 1);
  EXPECT_STREQ(text.data(), "3.2.2.3");
  EXPECT_EQ(bound::GetDriverVersion(handle, text.data(), 60), 0);  // no driver file on this machine
  EXPECT_EQ(bound::CloseController(handle), 1);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Binding, MissingSettingsExportsFailWithTheirFailureValues) {
  binding::set_library_name("/nonexistent/libkelapi.so");
  // Each export has its own failure value (-1, 255, 1, 0xFF and 0 here), and the failed load is
  // reported once for all of them.
  EXPECT_EQ(bound::GetAccLevel(200), -1);
  EXPECT_EQ(bound::GetTouchSensitivity(200), 255);
  EXPECT_EQ(bound::Get_Sound_Type(), 1);
  EXPECT_EQ(bound::QueryMultiMonitorSetOK(), 0xFF);
  EXPECT_EQ(bound::Set_Manual_RightClick_Status(1), 0);
  EXPECT_EQ(messages.size(), 1u);
}

}  // namespace
}  // namespace kelapi::test
