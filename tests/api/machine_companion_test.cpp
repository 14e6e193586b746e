// The companion a machine description names is brought up and down with
// the machine: the current suite's window or the older suite's service.
#include <string>

#include "older_machine.h"

namespace kelapi::test {
namespace {

// One row per companion kind. `what` labels the generated test, `companion` is spliced into the
// machine description, and `window`/`service` are the expected presence of the RClick window and
// the running service while the machine is up.
struct CompanionCase {
  const char* what;
  const char* companion;
  bool window;
  bool service;
};

// Lets gtest print a failing parameter by its label instead of dumping the struct's bytes.
void PrintTo(const CompanionCase& c, std::ostream* out) { *out << c.what; }

// Opens the service control manager with connect rights only and the service with status rights
// only. Any step that fails yields false rather than an error, so a service that is not installed
// counts as not running; handles are closed service first, then manager.
bool service_running(const char* name) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = manager != nullptr ? OpenServiceA(manager, name, SERVICE_QUERY_STATUS) : nullptr;
  SERVICE_STATUS status{};
  const bool running = service != nullptr && QueryServiceStatus(service, &status) &&
                       status.dwCurrentState == SERVICE_RUNNING;
  if (service != nullptr) CloseServiceHandle(service);
  if (manager != nullptr) CloseServiceHandle(manager);
  return running;
}

class MachineCompanion : public ::testing::TestWithParam<CompanionCase> {};

TEST_P(MachineCompanion, RunsWhileTheMachineIsUp) {
  const CompanionCase& c = GetParam();
  kelc::test::TestMachine machine(R"({"virtual_clock":true,"companion":")" + std::string(c.companion) +
                                  R"(","controllers":[{"name":"USB_DEVICE0"}]})");
  // The window is looked up by both class "RightClick" and title "RClick", so another window with
  // only one of them does not count.
  EXPECT_EQ(FindWindowA("RightClick", "RClick") != nullptr, c.window);
  EXPECT_EQ(service_running("Sorvane Service"), c.service);
  // Both companions must be gone after stopping the managers, while the TestMachine object itself
  // is still alive.
  machine.stop_managers();
  EXPECT_EQ(FindWindowA("RightClick", "RClick"), nullptr);
  EXPECT_FALSE(service_running("Sorvane Service"));
}

// The name generator turns each `what` into the test name suffix, e.g.
// Descriptions/MachineCompanion.RunsWhileTheMachineIsUp/window.
INSTANTIATE_TEST_SUITE_P(Descriptions, MachineCompanion,
                         ::testing::Values(CompanionCase{"none", "none", false, false},
                                           CompanionCase{"window", "window", true, false},
                                           CompanionCase{"service", "service", false, true}),
                         [](const auto& test) { return std::string(test.param.what); });

// The current build is loaded as a library and sees one controller. After both calls the companion
// log must hold exactly one line.
TEST(MachineCompanionUse, TheCurrentBuildAnnouncesToTheMachinesWindow) {
  kelc::test::TestMachine machine(R"({"virtual_clock":true,"companion":"window",
                                      "controllers":[{"name":"USB_DEVICE0"}]})");
  const LoadedBuild build("libkelapi.so");
  ASSERT_EQ(build.get<decltype(::GetExistControllers)>("GetExistControllers")(), 1);
  EXPECT_EQ(build.get<decltype(::Set_BuzzerFreq)>("Set_BuzzerFreq")(1200), 1);
  EXPECT_EQ(run_log(machine, "companion.log"), std::vector<std::string>{"copydata 224"});
}

TEST(MachineCompanionUse, AnUnknownCompanionIsRefused) {
  // A companion value outside none/window/service makes the TestMachine constructor throw.
  EXPECT_THROW(kelc::test::TestMachine(R"({"companion":"daemon"})"), std::exception);
}

}  // namespace
}  // namespace kelapi::test
