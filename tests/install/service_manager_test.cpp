// The service control manager over service entries and driver files.
#include <gtest/gtest.h>

#include <kelc/driver_image.h>
#include <kelc/version_record.h>

#include <cstring>
#include <fstream>
#include <windows.h>

#include "install_fixture.h"

namespace kelc::test {
namespace {

// Members are built in declaration order, so machine_ already holds a fresh root when manager_ is
// opened. Members are destroyed only after TearDown has run.
class ServiceManager : public ::testing::Test {
 protected:
  // This writes a service key directly into the registry, with no help from the service manager.
  void add_service(const char* name, DWORD start, const char* image_path) {
    HKEY key = nullptr;
    const std::string path = std::string("SYSTEM\\CurrentControlSet\\Services\\") + name;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD type = SERVICE_KERNEL_DRIVER;
    const DWORD error_control = SERVICE_ERROR_NORMAL;
    RegSetValueExA(key, "Type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), 4);
    RegSetValueExA(key, "Start", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&start), 4);
    RegSetValueExA(key, "ErrorControl", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&error_control), 4);
    RegSetValueExA(key, "ImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(image_path),
                   static_cast<DWORD>(std::strlen(image_path) + 1));
    // 13 is the 12 characters of "Pointer Port" plus its NUL.
    RegSetValueExA(key, "Group", 0, REG_SZ, reinterpret_cast<const BYTE*>("Pointer Port"), 13);
    RegCloseKey(key);
  }

  void add_test_driver(const char* name, DWORD start) {
    ASSERT_TRUE(write_driver_image(kelc::host_path("C:\\WINDOWS\\system32\\drivers\\") / (std::string(name) + ".sys"),
                                   1, 0, 0, 0, "install_test_driver"));
    add_service(name, start, (std::string("\\SystemRoot\\system32\\DRIVERS\\") + name + ".sys").c_str());
  }

  // Access defaults to full access. Tests pass narrower access to check how the manager enforces
  // it.
  SC_HANDLE open(const char* name, DWORD access = SERVICE_ALL_ACCESS) {
    return OpenServiceA(manager_, name, access);
  }

  // Each service a test may have started is stopped. Stopping a service that is not running fails,
  // and that failure is ignored here.
  void TearDown() override {
    for (const char* name : {"TestDrv", "Booted", "Demand"}) {
      if (SC_HANDLE service = open(name)) {
        SERVICE_STATUS status{};
        ControlService(service, SERVICE_CONTROL_STOP, &status);
        CloseServiceHandle(service);
      }
    }
    CloseServiceHandle(manager_);
  }

  ScratchMachine machine_;
  SC_HANDLE manager_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
};

// Getting the configuration takes two calls. With no buffer the call fails and reports the size it
// needs, and needed - 1 bytes still fail. Opening "testdrv" finds "TestDrv", so service names are
// matched without regard to case.
TEST_F(ServiceManager, ConfigComesBackByTheInsufficientBufferProtocol) {
  add_test_driver("TestDrv", SERVICE_DEMAND_START);
  SC_HANDLE service = open("testdrv", SERVICE_QUERY_CONFIG);
  ASSERT_NE(service, nullptr) << GetLastError();
  DWORD needed = 0;
  EXPECT_FALSE(QueryServiceConfigA(service, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_GT(needed, sizeof(QUERY_SERVICE_CONFIGA));
  std::vector<char> small(needed - 1);
  EXPECT_FALSE(QueryServiceConfigA(service, reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(small.data()),
                                   needed - 1, &needed));
  std::vector<char> buffer(needed);
  auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(buffer.data());
  ASSERT_TRUE(QueryServiceConfigA(service, config, needed, &needed));
  EXPECT_EQ(config->dwServiceType, SERVICE_KERNEL_DRIVER);
  EXPECT_EQ(config->dwStartType, SERVICE_DEMAND_START);
  EXPECT_EQ(config->dwErrorControl, SERVICE_ERROR_NORMAL);
  EXPECT_STREQ(config->lpBinaryPathName, "\\SystemRoot\\system32\\DRIVERS\\TestDrv.sys");
  EXPECT_STREQ(config->lpLoadOrderGroup, "Pointer Port");
  EXPECT_STREQ(config->lpDisplayName, "TestDrv");
  EXPECT_EQ(config->lpDependencies[0], '\0');
  // Every string lies inside the caller's buffer.
  EXPECT_GE(config->lpDisplayName, buffer.data() + sizeof(QUERY_SERVICE_CONFIGA));
  EXPECT_LT(config->lpDependencies, buffer.data() + needed);
  // Starting needs the access to start.
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseServiceHandle(service);
}

TEST_F(ServiceManager, StartsStopsAndReportsItsDriverProgram) {
  add_test_driver("TestDrv", SERVICE_DEMAND_START);
  SC_HANDLE service = open("TestDrv");
  ASSERT_NE(service, nullptr);
  SERVICE_STATUS status{};
  ASSERT_TRUE(QueryServiceStatus(service, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);

  ASSERT_TRUE(StartServiceA(service, 0, nullptr)) << GetLastError();
  ASSERT_TRUE(QueryServiceStatus(service, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
  // Starting the service writes a pid file below the root's run/pids folder, and stopping it
  // removes the file again.
  EXPECT_TRUE(std::filesystem::exists(machine_.root() / "run" / "pids" / "TestDrv.pid"));
  // Starting a service that is already running fails with ERROR_SERVICE_ALREADY_RUNNING.
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);
  EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_INTERROGATE, &status));

  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
  EXPECT_FALSE(std::filesystem::exists(machine_.root() / "run" / "pids" / "TestDrv.pid"));
  // A second stop fails with ERROR_SERVICE_NOT_ACTIVE, and PAUSE is refused as a control.
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_PAUSE, &status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL);
  CloseServiceHandle(service);
}

struct StartFailure {
  const char* name;
  const char* driver_text;  // nullptr: no driver file
  // start holds the Start value: 3 is SERVICE_DEMAND_START and 4 is SERVICE_DISABLED.
  DWORD start;
  DWORD error;
};

class ServiceStartFailures : public ServiceManager, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(ServiceStartFailures, SayWhy) {
  const StartFailure& failure = GetParam();
  // The driver file is written only when there is text for it, so the NoDriverFile case leaves it
  // missing.
  if (failure.driver_text != nullptr) {
    std::ofstream(kelc::host_path("C:\\WINDOWS\\system32\\drivers\\Broken.sys")) << failure.driver_text;
  }
  add_service("Broken", failure.start, "system32\\DRIVERS\\Broken.sys");
  SC_HANDLE service = open("Broken");
  ASSERT_NE(service, nullptr);
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), failure.error);
  SERVICE_STATUS status{};
  ASSERT_TRUE(QueryServiceStatus(service, &status));
  // A failed start leaves the service in the stopped state.
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
  CloseServiceHandle(service);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceStartFailures,
    ::testing::Values(StartFailure{"NoDriverFile", nullptr, 3, ERROR_FILE_NOT_FOUND},
                      StartFailure{"NoProgramLine", "just a file\r\n", 3, ERROR_BAD_EXE_FORMAT},
                      StartFailure{"ProgramGivenAsPath", "program=/bin/sh -c true\r\n", 3, ERROR_BAD_EXE_FORMAT},
                      StartFailure{"NoSuchProgram", "program=no_such_program\r\n", 3, ERROR_MOD_NOT_FOUND},
                      StartFailure{"ProgramEndsBeforeReady", "program=make_driver_image\r\n", 3,
                                   ERROR_PROCESS_ABORTED},
                      StartFailure{"Disabled", "program=install_test_driver\r\n", 4, ERROR_SERVICE_DISABLED}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ServiceManager, UnknownServicesAndHandlesAreRefused) {
  EXPECT_EQ(open("NoSuchService"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  // A name containing a path step is refused with ERROR_INVALID_NAME, not reported as a missing
  // service.
  EXPECT_EQ(open("..\\Services"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_EQ(OpenServiceA(nullptr, "TestDrv", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A remote machine name gives no manager, and closing a null handle fails.
  EXPECT_EQ(OpenSCManagerA("\\\\elsewhere", nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
  EXPECT_FALSE(CloseServiceHandle(nullptr));
}

TEST_F(ServiceManager, BootStartsSystemServicesAndDriversOfPresentDevices) {
  add_test_driver("Booted", SERVICE_AUTO_START);
  add_test_driver("Demand", SERVICE_DEMAND_START);
  add_service("Missing", SERVICE_SYSTEM_START, "system32\\DRIVERS\\Missing.sys");
  // Demand is demand-start, but the device node published here is bound to it. Unused has no
  // device.
  EXPECT_TRUE(kelc::publish_device_node({"ROOT\\MOUSE\\0000", {"root\\Test"}, "Demand", "Mouse", true}));
  add_test_driver("Unused", SERVICE_DEMAND_START);

  const auto failures = kelc::start_auto_start_services();
  // Only Missing fails, because its driver file was never written. The reason is the system
  // message without its trailing CRLF.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].service, "Missing");
  EXPECT_EQ(failures[0].error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(failures[0].reason, "The system cannot find the file specified.");
  EXPECT_TRUE(service_running("Booted"));
  EXPECT_TRUE(service_running("Demand"));
  EXPECT_FALSE(service_running("Unused"));
  // Booting again leaves running services alone.
  EXPECT_EQ(kelc::start_auto_start_services().size(), 1u);
}

}  // namespace
}  // namespace kelc::test
