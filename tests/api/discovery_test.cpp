// Discovery: USB controllers from the device tree, RS232 controllers from the
// RS232 driver's registry values, the name tables and the debug traces.
#include <kelc/host.h>

#include <array>
#include <cstring>
#include <string>

#include "api_test_support.h"

namespace kelapi::test {
namespace {

using kelc::test::TestMachine;

// The registry key under HKEY_LOCAL_MACHINE whose value names list the RS232 controllers.
constexpr const char* kRs232Key = "System\\CurrentControlSet\\Control\\Nvt";

std::string name_at(BYTE index) {
  std::array<char, 32> buffer{};
  if (GetControllerName(index, buffer.data(), 19) != 1) return "<none>";
  return buffer.data();
}

// Every value gets the data "COM9"; only the value names matter to discovery here. A failed ASSERT
// returns from this helper early.
void add_rs232_values(const std::vector<std::string>& names) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRs232Key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (const std::string& name : names) {
    const char data[] = "COM9";
    ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data), sizeof data),
              ERROR_SUCCESS);
  }
  RegCloseKey(key);
}

TEST(Discovery, ListsUsbControllersFirstThenRs232AndTracesTheCount) {
  TestMachine machine;
  EXPECT_EQ(GetExistControllers(), 2);
  EXPECT_EQ(name_at(1), "USB_DEVICE0");
  EXPECT_EQ(name_at(2), "RS232_DEVICE0");
  EXPECT_EQ(name_at(3), "");  // past the count: the cleared slot

  std::array<char, 20> usb_name{};
  // The USB-only name export uses its own index, starting at 1.
  EXPECT_EQ(bound_get_usb_controller_name()(1, usb_name.data(), 19), 1);
  EXPECT_STREQ(usb_name.data(), "USB_DEVICE0");

  // "1.DevNum" is the number of matching hardware ids (two for the one controller), and "3.DevNum"
  // is the resulting USB controller count.
  EXPECT_NE(machine.debug_log().find("1.DevNum=2\n3.DevNum=1\nGetExistControllers:Number=1\n"),
            std::string::npos)
      << machine.debug_log();
}

// Every controller shows two matching hardware ids; odd counts round up.
struct ExtraNodes {
  const char* what;
  std::vector<std::vector<std::string>> id_lists;  // one list per extra device node
  // The expected "1.DevNum": all matching ids across the default node and the extra nodes.
  int matches;
  // The expected "3.DevNum", half the matches rounded up: 3 gives 2, 4 gives 2, 2 gives 1.
  int usb_controllers;
};

void PrintTo(const ExtraNodes& c, std::ostream* out) { *out << c.what; }

class UsbMatchRounding : public ::testing::TestWithParam<ExtraNodes> {};

TEST_P(UsbMatchRounding, CountsHalfTheMatchesRoundedUp) {
  TestMachine machine;  // publishes USB_DEVICE0 with two matching ids
  int node = 0;
  for (const auto& ids : GetParam().id_lists) {
    kelc::DeviceNode extra;
    // Each extra node gets a distinct instance id.
    extra.instance_id = "USB\\VID_1391&PID_2000\\EXTRA" + std::to_string(node++);
    extra.hardware_ids = ids;
    extra.service = "NvtUsb";
    extra.class_name = "HIDClass";
    ASSERT_TRUE(kelc::publish_device_node(extra));
  }
  // Clearing the log leaves only the trace of the count below.
  machine.clear_debug_log();

  const int count = GetExistControllers();
  // The count also includes the single RS232_DEVICE0.
  EXPECT_EQ(count, GetParam().usb_controllers + 1);
  const std::string log = machine.debug_log();
  EXPECT_NE(log.find("1.DevNum=" + std::to_string(GetParam().matches) + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("3.DevNum=" + std::to_string(GetParam().usb_controllers) + "\n"), std::string::npos)
      << log;
  // The USB names are numbered in order, and the RS232 name follows the last of them.
  for (int i = 0; i < GetParam().usb_controllers; ++i)
    EXPECT_EQ(name_at(static_cast<BYTE>(i + 1)), "USB_DEVICE" + std::to_string(i));
  EXPECT_EQ(name_at(static_cast<BYTE>(GetParam().usb_controllers + 1)), "RS232_DEVICE0");
}

// Matching ignores case and accepts Pid_1000 and Pid_2000, with or without a revision suffix.
// Other vendors, other products, a truncated Pid_100 and a node with no ids add nothing.
INSTANTIATE_TEST_SUITE_P(
    Discovery, UsbMatchRounding,
    ::testing::Values(
        ExtraNodes{"one_more_match", {{"USB\\Vid_1391&Pid_2000&Rev_0200"}}, 3, 2},
        ExtraNodes{"second_controller", {{"USB\\Vid_1391&Pid_2000&Rev_0200", "USB\\Vid_1391&Pid_2000"}}, 4, 2},
        ExtraNodes{"case_ignored", {{"usb\\vid_1391&pid_1000", "USB\\VID_1391&PID_1000&REV_0001"}}, 4, 2},
        ExtraNodes{"other_products_ignored",
                   {{"USB\\Vid_1391&Pid_3000", "USB\\Vid_1392&Pid_1000", "USB\\Vid_1391&Pid_100"}},
                   2,
                   1},
        ExtraNodes{"no_hardware_id_skipped", {{}}, 2, 1}),
    [](const auto& test) { return std::string(test.param.what); });

TEST(Discovery, WithoutTheRs232DriverKeyTheUsbControllersStillCount) {
  TestMachine machine(description_of({R"("name":"USB_DEVICE0")"}));
  HKEY key = nullptr;
  // Confirms that the RS232 driver key is absent for this machine.
  ASSERT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRs232Key, 0, KEY_READ, &key), ERROR_SUCCESS);

  EXPECT_EQ(GetExistControllers(), 1);
  EXPECT_EQ(name_at(1), "USB_DEVICE0");
  const int handle = OpenController("USB_DEVICE0");
  EXPECT_EQ(handle, 200);
  EXPECT_EQ(CloseController(handle), 1);
}

TEST(Discovery, TwentyFiveRs232ValuesFillTheTableToTwenty) {
  TestMachine machine;  // USB_DEVICE0 and RS232_DEVICE0 already there
  std::vector<std::string> extra;
  // Adds RS232_DEVICE11 to RS232_DEVICE34.
  for (int i = 1; i <= 24; ++i) extra.push_back("RS232_DEVICE" + std::to_string(i + 10));
  add_rs232_values(extra);  // 25 RS232 values in all

  // The name table holds 20 entries in all: 1 USB name and 19 RS232 names, so RS232_DEVICE28 is
  // the last one recorded.
  EXPECT_EQ(GetExistControllers(), 20);
  EXPECT_EQ(name_at(1), "USB_DEVICE0");
  EXPECT_EQ(name_at(2), "RS232_DEVICE0");
  EXPECT_EQ(name_at(3), "RS232_DEVICE11");
  EXPECT_EQ(name_at(20), "RS232_DEVICE28");  // 20 - 1 USB = 19 RS232 names recorded
  // Index 21 lies past the table and fails.
  EXPECT_EQ(GetControllerName(21, std::array<char, 32>{}.data(), 19), 0);
}

TEST(Discovery, OnlyWellFormedRs232ValueNamesCount) {
  TestMachine machine;
  // A value counts only if it starts with "RS232_DEVICE" in exactly that case and has at most 19
  // characters.
  add_rs232_values({
      "Other",
      "rs232_device5",         // the prefix is case-sensitive
      "RS232_DEVICE12345678",  // 20 characters: no room for the terminator
      "RS232_DEVICE_NAME_TOO_LONG",
      "RS232_DEVICE1234567",  // 19 characters: the longest name that fits
  });
  EXPECT_EQ(GetExistControllers(), 3);
  EXPECT_EQ(name_at(2), "RS232_DEVICE0");
  EXPECT_EQ(name_at(3), "RS232_DEVICE1234567");

  // Its number lies far outside 0..9: a handle no call accepts, and no
  // connection to end.
  const int sockets = open_socket_count();
  // The handle is 100 plus the number in the name: 100 + 1234567 = 1234667. No socket is opened
  // for it.
  EXPECT_EQ(OpenController("RS232_DEVICE1234567"), 1234667);
  EXPECT_EQ(open_socket_count(), sockets);
  EXPECT_EQ(CloseController(1234667), 0);
}

TEST(Discovery, ControllerNamesHonourTheCallersLength) {
  TestMachine machine;
  ASSERT_EQ(GetExistControllers(), 2);

  std::array<char, 16> buffer;
  buffer.fill('#');
  // The length bounds the characters; when the name does not fit, nothing is written.
  EXPECT_EQ(GetControllerName(2, buffer.data(), 12), 0);  // RS232_DEVICE0 has 13 characters
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), std::string(16, '#'));

  EXPECT_EQ(GetControllerName(2, buffer.data(), 13), 1);  // 13 characters and the terminator
  // With 13 allowed, the terminator goes just past those 13 characters, and the byte after it
  // stays '#'.
  EXPECT_EQ(std::string(buffer.data(), 15), std::string("RS232_DEVICE0\0#", 15));

  // Indexes run from 1 to 20; 0 and 21 are rejected, as is a null buffer.
  EXPECT_EQ(GetControllerName(0, buffer.data(), 13), 0);
  EXPECT_EQ(GetControllerName(21, buffer.data(), 13), 0);
  EXPECT_EQ(GetControllerName(1, nullptr, 13), 0);

  const auto usb_name = bound_get_usb_controller_name();
  buffer.fill('#');
  EXPECT_EQ(usb_name(1, buffer.data(), 10), 0);  // USB_DEVICE0 has 11
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(usb_name(1, buffer.data(), 11), 1);
  EXPECT_STREQ(buffer.data(), "USB_DEVICE0");
  // Slot 2 is within the USB table but past the count, so it succeeds with an empty name.
  EXPECT_EQ(usb_name(2, buffer.data(), 11), 1);  // a slot past the count is empty
  EXPECT_STREQ(buffer.data(), "");
  // The USB indexes run from 1 to 10.
  EXPECT_EQ(usb_name(0, buffer.data(), 11), 0);
  EXPECT_EQ(usb_name(11, buffer.data(), 11), 0);
  EXPECT_EQ(usb_name(1, nullptr, 11), 0);
}

TEST(Discovery, RediscoveryKeepsOpenConnections) {
  TestMachine machine;
  ASSERT_EQ(GetExistControllers(), 2);
  const int usb = OpenController("USB_DEVICE0");
  ASSERT_EQ(usb, 200);
  // Discovering again while 200 is open leaves that connection usable.
  EXPECT_EQ(GetExistControllers(), 2);
  EXPECT_EQ(WriteBuffer(usb, "\x01UT\r", 4), 1);
  EXPECT_EQ(received(machine, "USB_DEVICE0"), std::vector<std::string>{"01 55 54 0D"});
  close_all_connections();
}

TEST(Discovery, NothingAttachedMeansNoControllerOpens) {
  TestMachine machine;
  machine.stop_managers();  // withdraws the device node and the RS232 value
  // With nothing published there are no controllers, and both names fail to open.
  EXPECT_EQ(GetExistControllers(), 0);
  EXPECT_EQ(OpenController("USB_DEVICE0"), -1);
  EXPECT_EQ(OpenController("RS232_DEVICE0"), -1);
}

}  // namespace
}  // namespace kelapi::test
