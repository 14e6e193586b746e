// Published device nodes seen through the device installer functions.
#include <gtest/gtest.h>
#include <kelc/host.h>

#include <algorithm>
#include <string>
#include <vector>

#include <setupapi.h>

#include "fresh_root.h"

namespace kelc::test {
namespace {

using DeviceTreeTest = PlatformTest;

// kUsb0 and kUsb1 are the present nodes with hardware ids; the fields are the instance id, the
// hardware ids, the service, the class and the present flag.
const DeviceNode kUsb0{"USB\\VID_1391&PID_1000\\USB_DEVICE0",
                       {"USB\\Vid_1391&Pid_1000&Rev_0100", "USB\\Vid_1391&Pid_1000"},
                       "NvtUsb",
                       "HIDClass",
                       true};
const DeviceNode kUsb1{"USB\\VID_1391&PID_2000\\USB_DEVICE1",
                       {"USB\\Vid_1391&Pid_2000&Rev_0100", "USB\\Vid_1391&Pid_2000"},
                       "NvtUsb",
                       "HIDClass",
                       true};
// kNoIds has an empty id list, so its SPDRP_HARDWAREID query fails; it is present, so present
// scans still count it.
const DeviceNode kNoIds{"ROOT\\LEGACY_BEEP\\0000", {}, "Beep", "", true};
// kUnplugged has the present flag false, so sets made with DIGCF_PRESENT skip it.
const DeviceNode kUnplugged{"USB\\VID_1391&PID_1000\\USB_DEVICE2",
                            {"USB\\Vid_1391&Pid_1000"}, "NvtUsb", "HIDClass", false};

// One scanned device: its hardware ids made printable, or the error of the failed query.
struct Seen {
  std::string hardware_ids;  // the multi-string with '|' for each zero
  // Stays ERROR_SUCCESS when the ids were read.
  DWORD error = ERROR_SUCCESS;
};

// The discovery loop of the touch library: ask with no buffer, then with a
// buffer of the reported size while the answer is "insufficient buffer".
std::vector<Seen> scan(HDEVINFO set) {
  std::vector<Seen> seen;
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof data;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &data); ++index) {
    DWORD type = 0;
    DWORD needed = 0;
    std::vector<BYTE> buffer;
    Seen entry;
    bool ok;
    // The first pass has an empty buffer, so it fails with ERROR_INSUFFICIENT_BUFFER and sets
    // needed; the buffer is then grown and the call repeated. Any other failure leaves the loop
    // with ok false. ok is assigned inside the condition so the loop can test GetLastError right
    // after a failure.
    while (!(ok = SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_HARDWAREID, &type,
                                                    buffer.data(),
                                                    static_cast<DWORD>(buffer.size()), &needed)) &&
           GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      // Zero-filled to exactly needed bytes, so the next call fits.
      buffer.assign(needed, 0);
    }
    if (!ok) {
      // GetLastError still holds the failure from the loop condition.
      entry.error = GetLastError();
    } else {
      EXPECT_EQ(type, REG_MULTI_SZ);
      // The successful call must report the size it was given.
      EXPECT_EQ(needed, buffer.size());
      // A REG_MULTI_SZ ends with two zero bytes, one closing the last string and one closing the
      // list.
      EXPECT_GE(buffer.size(), 2u);
      EXPECT_EQ(buffer[buffer.size() - 1], 0);
      EXPECT_EQ(buffer[buffer.size() - 2], 0) << "no double zero end";
      // Each zero becomes '|', so ids "A" and "B", stored as "A\0B\0\0", read "A|B||".
      for (BYTE byte : buffer) entry.hardware_ids += byte == 0 ? '|' : static_cast<char>(byte);
    }
    // Failed entries are kept, so the size equals the number of enumerated devices.
    seen.push_back(entry);
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  return seen;
}

TEST_F(DeviceTreeTest, PresentScanFollowsTheInsufficientBufferProtocol) {
  for (const DeviceNode* node : {&kUsb0, &kNoIds, &kUnplugged, &kUsb1}) {
    ASSERT_TRUE(publish_device_node(*node));
  }
  // No class GUID and no enumerator with DIGCF_ALLCLASSES lists every node; DIGCF_PRESENT drops
  // kUnplugged, leaving three.
  HDEVINFO present = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  ASSERT_NE(present, INVALID_HANDLE_VALUE);
  // The order of a set is not promised; compare as sorted lists.
  std::vector<std::string> outcomes;
  for (const Seen& entry : scan(present)) {
    // Failures become "error N"; 'e' sorts after 'U', so they come last. 13 is ERROR_INVALID_DATA,
    // from kNoIds.
    outcomes.push_back(entry.error == ERROR_SUCCESS ? entry.hardware_ids
                                                    : "error " + std::to_string(entry.error));
  }
  std::sort(outcomes.begin(), outcomes.end());
  EXPECT_EQ(outcomes, (std::vector<std::string>{
                          "USB\\Vid_1391&Pid_1000&Rev_0100|USB\\Vid_1391&Pid_1000||",
                          "USB\\Vid_1391&Pid_2000&Rev_0100|USB\\Vid_1391&Pid_2000||",
                          "error 13",  // the node without hardware ids
                      }));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(present));

  // Without DIGCF_PRESENT the unplugged node is listed too, giving four.
  HDEVINFO all = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
  ASSERT_NE(all, INVALID_HANDLE_VALUE);
  EXPECT_EQ(scan(all).size(), 4u);  // the unplugged one too
  SetupDiDestroyDeviceInfoList(all);

  // "usb" matches the upper-case "USB" prefix; with DIGCF_PRESENT only kUsb0 and kUsb1 remain.
  HDEVINFO usb_only = SetupDiGetClassDevsA(nullptr, "usb", nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  EXPECT_EQ(scan(usb_only).size(), 2u);
  SetupDiDestroyDeviceInfoList(usb_only);
}

TEST_F(DeviceTreeTest, StringPropertiesAndMissingOnes) {
  ASSERT_TRUE(publish_device_node(kUsb0));
  HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof data;
  // Only kUsb0 is published, so index 0 is that node.
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));

  struct Case {
    DWORD property;
    const char* expected;  // null: the node lacks it
  };
  // kUsb0 has no description or friendly name, so those two must report missing.
  const Case cases[] = {{SPDRP_SERVICE, "NvtUsb"},
                        {SPDRP_CLASS, "HIDClass"},
                        {SPDRP_DEVICEDESC, nullptr},
                        {SPDRP_FRIENDLYNAME, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    DWORD needed = 0;
    DWORD type = 0;
    // Three bytes are too few for either string ("NvtUsb" needs 7), so the call must fail, and the
    // 'x' bytes show whether it wrote anyway.
    char small[3] = {'x', 'x', 'x'};
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &data, c.property, &type,
                                                   reinterpret_cast<BYTE*>(small), sizeof small,
                                                   &needed));
    if (c.expected == nullptr) {
      // A missing property gives ERROR_INVALID_DATA, not a size request.
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
      continue;
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // needed counts the terminating zero: "HIDClass" is 8 characters, so 9.
    EXPECT_EQ(needed, std::string(c.expected).size() + 1);
    EXPECT_EQ(small[0], 'x') << "a short buffer is left alone";
    std::vector<char> buffer(needed);
    ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &data, c.property, &type,
                                                  reinterpret_cast<BYTE*>(buffer.data()), needed,
                                                  &needed));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(buffer.data(), c.expected);
  }

  // 8 is not sizeof(SP_DEVINFO_DATA), so enumeration refuses the structure.
  data.cbSize = 8;
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
  SetupDiDestroyDeviceInfoList(set);
  // Destroying the same set again must fail with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(DeviceTreeTest, ASetIsASnapshotOfTheTreeAtItsCreation) {
  ASSERT_TRUE(publish_device_node(kUsb0));
  ASSERT_TRUE(publish_device_node(kUsb1));
  // The set is taken while both nodes are present.
  HDEVINFO before = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  // Changes made after the set exists must not reach its enumeration, which still yields two.
  ASSERT_TRUE(remove_device_node(kUsb0.instance_id));
  ASSERT_TRUE(set_device_present(kUsb1.instance_id, false));
  EXPECT_EQ(scan(before).size(), 2u);
  SetupDiDestroyDeviceInfoList(before);

  // A new set sees the current tree: kUsb0 removed and kUsb1 absent, so nothing.
  HDEVINFO after = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  EXPECT_EQ(scan(after).size(), 0u);
  SetupDiDestroyDeviceInfoList(after);

  // kUsb0 no longer exists, so removing it or setting its presence fails.
  EXPECT_FALSE(remove_device_node(kUsb0.instance_id));
  EXPECT_FALSE(set_device_present(kUsb0.instance_id, true));
}

TEST_F(DeviceTreeTest, PublishingAgainReplacesTheNodesValues) {
  ASSERT_TRUE(publish_device_node(kUsb0));
  DeviceNode changed = kUsb0;
  changed.hardware_ids = {"USB\\Vid_1391&Pid_2000"};
  changed.service.clear();
  // Publishing the same instance id again replaces the values: one hardware id and an empty
  // service.
  ASSERT_TRUE(publish_device_node(changed));
  HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  const std::vector<Seen> seen = scan(set);
  ASSERT_EQ(seen.size(), 1u);
  // One id plus the list's closing zero reads "id||".
  EXPECT_EQ(seen[0].hardware_ids, "USB\\Vid_1391&Pid_2000||");
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof data;
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));
  DWORD needed = 0;
  // An empty service is reported as missing (ERROR_INVALID_DATA), even with no buffer.
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_SERVICE, nullptr, nullptr, 0,
                                                 &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  SetupDiDestroyDeviceInfoList(set);

  // The node is plain registry data under Enum.
  HKEY key = nullptr;
  // The instance id maps onto a key path under SYSTEM\CurrentControlSet\Enum.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                          "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_1391&PID_1000\\USB_DEVICE0", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  // Starting at 7 proves the query wrote the value; kUsb0 is present, so it reads 1.
  DWORD present = 7;
  DWORD size = sizeof present;
  EXPECT_EQ(RegQueryValueExA(key, "Present", nullptr, nullptr, reinterpret_cast<BYTE*>(&present),
                             &size),
            ERROR_SUCCESS);
  EXPECT_EQ(present, 1u);
  RegCloseKey(key);
}

TEST_F(DeviceTreeTest, RefusesMalformedRequests) {
  // Each id has too few parts, too many, or an empty one, and all must be refused.
  for (const char* id : {"", "USB_DEVICE0", "USB\\VID_1391", "USB\\A\\B\\C", "\\USB\\A\\B",
                         "USB\\\\B"}) {
    SCOPED_TRACE(id);
    DeviceNode node = kUsb0;
    node.instance_id = id;
    EXPECT_FALSE(publish_device_node(node));
  }
  DeviceNode cut = kUsb0;
  cut.hardware_ids = {"USB\\Vid_1391", ""};  // an empty id would end the list early
  EXPECT_FALSE(publish_device_node(cut));

  // With neither DIGCF_ALLCLASSES nor a class GUID there is no class to list, so the call fails.
  EXPECT_EQ(SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof data;
  EXPECT_FALSE(SetupDiEnumDeviceInfo(INVALID_HANDLE_VALUE, 0, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
}  // namespace kelc::test
