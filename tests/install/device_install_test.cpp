// Creating, registering and removing device nodes through the device installer.
#include <gtest/gtest.h>

#include <setupapi.h>

#include "install_fixture.h"

namespace kelc::test {
namespace {

// The class GUID used for every Mouse-class list and device below.
constexpr GUID kMouseClass{0x4D36E96F, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// Returns the device's SPDRP_CLASS registry property read into a 64-byte buffer; return values are
// not checked.
std::string instance_of(HDEVINFO set, SP_DEVINFO_DATA& device) {
  char description[64] = {};
  SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_CLASS, nullptr, reinterpret_cast<BYTE*>(description),
                                    sizeof description, nullptr);
  return description;
}

TEST(DeviceInstall, GeneratedNodesAreNumberedRegisteredAndRemoved) {
  ScratchMachine machine;
  HDEVINFO set = SetupDiCreateDeviceInfoList(&kMouseClass, nullptr);
  ASSERT_NE(set, INVALID_HANDLE_VALUE);
  // cbSize is set and every other member is zero before SetupAPI fills the structure in.
  SP_DEVINFO_DATA first{sizeof(SP_DEVINFO_DATA), {}, 0, 0};
  SP_DEVINFO_DATA second{sizeof(SP_DEVINFO_DATA), {}, 0, 0};
  // With DICD_GENERATE_ID, the name "Mouse" becomes a generated ROOT\MOUSE instance; the two nodes
  // get numbers 0000 and 0001.
  ASSERT_TRUE(SetupDiCreateDeviceInfoA(set, "Mouse", &kMouseClass, nullptr, nullptr, DICD_GENERATE_ID, &first));
  ASSERT_TRUE(SetupDiCreateDeviceInfoA(set, "Mouse", &kMouseClass, "Second", nullptr, DICD_GENERATE_ID, &second));
  // A multi-string: the literal's explicit NUL plus its terminator give the double NUL, 11 bytes
  // in all.
  const BYTE ids[] = "root\\Test\0";
  ASSERT_TRUE(SetupDiSetDeviceRegistryPropertyA(set, &first, SPDRP_HARDWAREID, ids, sizeof ids));
  // Three bytes, "roo", have no terminators and are refused with ERROR_INVALID_DATA.
  EXPECT_FALSE(SetupDiSetDeviceRegistryPropertyA(set, &first, SPDRP_HARDWAREID, ids, 3));  // not double-ended
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  // SPDRP_SERVICE is refused here with ERROR_INVALID_REG_PROPERTY, even with valid data.
  EXPECT_FALSE(SetupDiSetDeviceRegistryPropertyA(set, &first, SPDRP_SERVICE, ids, sizeof ids));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_REG_PROPERTY);
  EXPECT_EQ(instance_of(set, first), "Mouse");

  // Nothing is in the tree before it is registered.
  EXPECT_TRUE(present_hardware_ids().empty());
  // Before DIF_REGISTERDEVICE, opening the driver key fails with ERROR_DEVINFO_NOT_REGISTERED.
  HKEY key = SetupDiOpenDevRegKey(set, &first, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ);
  EXPECT_EQ(key, static_cast<HKEY>(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), ERROR_DEVINFO_NOT_REGISTERED);
  ASSERT_TRUE(SetupDiCallClassInstaller(DIF_REGISTERDEVICE, set, &first));
  ASSERT_TRUE(SetupDiCallClassInstaller(DIF_REGISTERDEVICE, set, &second));
  // Both nodes are registered, but only the first has a hardware ID, so the list holds one entry.
  EXPECT_EQ(present_hardware_ids(), std::vector<std::string>{"root\\Test"});
  HKEY node = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\ROOT\\MOUSE\\0000", 0, KEY_READ, &node),
            ERROR_SUCCESS);
  RegCloseKey(node);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\ROOT\\MOUSE\\0001", 0, KEY_READ, &node),
            ERROR_SUCCESS);
  RegCloseKey(node);
  // Registration alone creates no driver key, so the open now fails with ERROR_KEY_DOES_NOT_EXIST.
  key = SetupDiOpenDevRegKey(set, &first, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ);
  EXPECT_EQ(key, static_cast<HKEY>(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), ERROR_KEY_DOES_NOT_EXIST);

  ASSERT_TRUE(SetupDiCallClassInstaller(DIF_REMOVE, set, &first));
  // A second removal of the same node fails with ERROR_NO_SUCH_DEVINST.
  EXPECT_FALSE(SetupDiCallClassInstaller(DIF_REMOVE, set, &first));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));

  // The next generated node takes the free number again.
  set = SetupDiCreateDeviceInfoList(&kMouseClass, nullptr);
  SP_DEVINFO_DATA again{sizeof(SP_DEVINFO_DATA), {}, 0, 0};
  ASSERT_TRUE(SetupDiCreateDeviceInfoA(set, "Mouse", &kMouseClass, nullptr, nullptr, DICD_GENERATE_ID, &again));
  ASSERT_TRUE(SetupDiCallClassInstaller(DIF_REGISTERDEVICE, set, &again));
  // Removing the first node freed 0000, which a fresh generated node takes even though 0001 is
  // still in use.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\ROOT\\MOUSE\\0000", 0, KEY_READ, &node),
            ERROR_SUCCESS);
  RegCloseKey(node);
  SetupDiDestroyDeviceInfoList(set);
}

TEST(DeviceInstall, RefusesBadNamesClassesAndIds) {
  ScratchMachine machine;
  const GUID ports{0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
  HDEVINFO set = SetupDiCreateDeviceInfoList(&kMouseClass, nullptr);
  SP_DEVINFO_DATA device{sizeof(SP_DEVINFO_DATA), {}, 0, 0};
  // The list is bound to the Mouse class, so a device of the Ports GUID gives
  // ERROR_CLASS_MISMATCH.
  EXPECT_FALSE(SetupDiCreateDeviceInfoA(set, "Ports", &ports, nullptr, nullptr, DICD_GENERATE_ID, &device));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_MISMATCH);
  // A generated name may not contain a backslash.
  EXPECT_FALSE(SetupDiCreateDeviceInfoA(set, "a\\b", &kMouseClass, nullptr, nullptr, DICD_GENERATE_ID, &device));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DEVINST_NAME);
  // A full instance name must have three parts.
  EXPECT_FALSE(SetupDiCreateDeviceInfoA(set, "ROOT\\ONLYTWO", &kMouseClass, nullptr, nullptr, 0, &device));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DEVINST_NAME);
  // Publishes ROOT\MOUSE\0007 so that creating it again gives ERROR_DEVINST_ALREADY_EXISTS.
  ASSERT_TRUE(kelc::publish_device_node({"ROOT\\MOUSE\\0007", {"root\\Taken"}, "", "Mouse", true}));
  EXPECT_FALSE(SetupDiCreateDeviceInfoA(set, "ROOT\\MOUSE\\0007", &kMouseClass, nullptr, nullptr, 0, &device));
  EXPECT_EQ(GetLastError(), ERROR_DEVINST_ALREADY_EXISTS);
  // No create succeeded with this structure, so it names no element and removal fails.
  EXPECT_FALSE(SetupDiCallClassInstaller(DIF_REMOVE, set, &device));  // names no element
  SetupDiDestroyDeviceInfoList(set);
}

}  // namespace
}  // namespace kelc::test
