// The RS232 manager's COM port requests on a linked controller: the port
// can be released, reopened and moved, and writes fail while it is away.
#include <gtest/gtest.h>

#include "daemon_process.h"
#include "kelc/host.h"
#include "manager_client.h"

namespace drivers_test {
namespace {

using kelapi::Request;

// Returns marker strings when the key, the value or the REG_SZ type is missing, so they show up in
// failed comparisons.
std::string rs232_value(const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Nvt", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return "<no key>";
  char data[32] = {};
  // The buffer starts zeroed and one byte is held back from the size, so even a value that fills
  // the rest still ends in NUL.
  DWORD size = sizeof(data) - 1;
  DWORD type = 0;
  const LSTATUS status = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return "<missing>";
  return type == REG_SZ ? std::string(data) : "<not REG_SZ>";
}

class Rs232Port : public testing::Test {
 protected:
  // Only RS232_DEVICE0 is given a port, COM2; device 4 gets none, and the tests expect port 5 and
  // COM5 for it.
  TestRoot root_{machine({{{"name", "RS232_DEVICE0"}, {"com", 2}}, {{"name", "RS232_DEVICE4"}}})};
  DaemonProcess daemon_{root_, "rs232"};
  ManagerClient client_{"\\\\.\\NvtRs232D"};
};

TEST_F(Rs232Port, ReportsItsPortAsTheRemoverAsks) {
  // The driver remover sends a 2-byte input and offers 8 bytes.
  EXPECT_EQ(client_.call(Request::GetComPort, {0, 0}, 8).out, Bytes{2});
  EXPECT_EQ(client_.call(Request::GetComPort, {4}, 1).out, Bytes{5});
  // Device 1 is not in the machine, so even the remover's input shape fails.
  const Reply missing = client_.call(Request::GetComPort, {1, 0}, 8);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, static_cast<DWORD>(ERROR_DEV_NOT_EXIST));
}

TEST_F(Rs232Port, ReleasedPortRefusesWritesUntilReopened) {
  ASSERT_EQ(client_.exchange(0, frame("MI")), "\x01" "0\r");
  const Reply released = client_.call(Request::ReleaseComPort, {0});
  ASSERT_TRUE(released.ok);
  EXPECT_TRUE(released.out.empty());
  const Reply refused = client_.write(0, frame("UT"));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  // Releasing keeps the recorded port number: GetComPort still answers 2.
  EXPECT_EQ(client_.call(Request::GetComPort, {0}, 1).out, Bytes{2}) << "still the controller's port";
  EXPECT_EQ(client_.exchange(4, frame("UT")), "\x01QXRB7200\r") << "the other controller keeps its port";

  // Reopen answers 1 both times, and device 0 then exchanges frames again.
  EXPECT_EQ(client_.call(Request::ReopenComPort, {0}, 1).out, Bytes{1});
  EXPECT_EQ(client_.call(Request::ReopenComPort, {0}, 1).out, Bytes{1}) << "reopening an open port is fine";
  EXPECT_EQ(client_.exchange(0, frame("UT")), "\x01QXRB7200\r");
}

TEST_F(Rs232Port, ChangeMovesThePortAndItsRegistryValue) {
  EXPECT_EQ(rs232_value("RS232_DEVICE0"), "COM2");
  EXPECT_EQ(rs232_value("RS232_DEVICE4"), "COM5");
  // The input is the device number, then the new port and a second word, here 0; port 7 is taken
  // and shows in both GetComPort and the registry.
  EXPECT_EQ(client_.call(Request::ChangeComPort, concat({{0}, u32_bytes(7), u32_bytes(0)}), 1).out, Bytes{1});
  EXPECT_EQ(client_.call(Request::GetComPort, {0}, 1).out, Bytes{7});
  EXPECT_EQ(rs232_value("RS232_DEVICE0"), "COM7");
  // Ports 0 and 256 are refused with answer 0 and leave the port at 7.
  for (uint32_t bad : {0u, 256u}) {
    EXPECT_EQ(client_.call(Request::ChangeComPort, concat({{0}, u32_bytes(bad), u32_bytes(0)}), 1).out, Bytes{0});
  }
  EXPECT_EQ(client_.call(Request::GetComPort, {0}, 1).out, Bytes{7});
  // With the second word left out the input is too short, so the call fails instead of answering
  // 0.
  const Reply short_input = client_.call(Request::ChangeComPort, concat({{0}, u32_bytes(3)}), 1);
  EXPECT_FALSE(short_input.ok);
  EXPECT_EQ(short_input.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
}  // namespace drivers_test
