// Several processes use one machine's registry at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "fresh_root.h"

namespace kelc::test {
namespace {

using RegistryProcessesTest = PlatformTest;

// Six children write 60 values each, so 360 values are expected in the shared key.
constexpr int kChildren = 6;
constexpr int kValuesPerChild = 60;

// Each child creates the same deep key, then writes its own values into one
// shared key, reading each back at once. Exit status: 0 ok, else the step
// that failed.
int child_work(int child, StartGate& gate) {
  // Every child blocks here until the parent opens the gate, so all of them hit the registry at
  // once.
  gate.wait_in_child();
  HKEY race = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Race\\Deep\\Key", 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &race, &disposition) != ERROR_SUCCESS) {
    return 1;
  }
  // Only the process told REG_CREATED_NEW_KEY writes a "creator" value. The parent later counts
  // these values to check that exactly one creation was reported.
  if (disposition == REG_CREATED_NEW_KEY) {
    const DWORD me = static_cast<DWORD>(child);
    if (RegSetValueExA(race, ("creator" + std::to_string(child)).c_str(), 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&me), sizeof me) != ERROR_SUCCESS) {
      return 2;
    }
  }
  RegCloseKey(race);

  HKEY shared = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &shared, nullptr) != ERROR_SUCCESS) {
    return 3;
  }
  for (int n = 0; n < kValuesPerChild; ++n) {
    // Names such as "child3-17" are unique across children. Their data, "payload of child3-17",
    // lets the parent tell whose write ended up where.
    const std::string name = "child" + std::to_string(child) + "-" + std::to_string(n);
    const std::string data = "payload of " + name;
    if (RegSetValueExA(shared, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>(data.size() + 1)) != ERROR_SUCCESS) {
      return 4;
    }
    // The longest data is "payload of child5-59", which is 20 bytes plus a terminator, so 64 bytes
    // hold it.
    char back[64] = {};
    DWORD size = sizeof back;
    if (RegQueryValueExA(shared, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(back),
                         &size) != ERROR_SUCCESS ||
        data != back) {
      return 5;
    }
  }
  RegCloseKey(shared);
  return 0;
}

TEST_F(RegistryProcessesTest, ConcurrentWritersLoseNothing) {
  // The database does not exist yet: the children also race to create it.
  ASSERT_FALSE(std::filesystem::exists(root_.path() / "registry.db"));
  // The gate exists before any child is started, so every child shares it.
  StartGate gate;
  std::vector<int> children;
  for (int child = 0; child < kChildren; ++child) {
    // The lambda captures gate by reference and child by value, so each child gets its own number.
    children.push_back(start_child([&gate, child] { return child_work(child, gate); }));
  }
  // The gate opens only after all six children exist.
  gate.open();
  for (int pid : children) EXPECT_EQ(wait_child(pid), 0);

  HKEY shared = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Shared", 0, KEY_READ, &shared), ERROR_SUCCESS);
  int count = 0;
  // Enumeration runs until ERROR_NO_MORE_ITEMS. Each value's data must name that value, so no
  // write landed under the wrong name.
  for (DWORD index = 0;; ++index) {
    char name[32];
    DWORD name_length = sizeof name;
    char data[64];
    DWORD size = sizeof data;
    const LSTATUS status = RegEnumValueA(shared, index, name, &name_length, nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(data), &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(std::string(data), "payload of " + std::string(name));
    ++count;
  }
  RegCloseKey(shared);
  // 6 times 60 is 360, so no write was lost.
  EXPECT_EQ(count, kChildren * kValuesPerChild);

  // Exactly one process created the contested key.
  HKEY race = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Race\\Deep\\Key", 0, KEY_READ, &race),
            ERROR_SUCCESS);
  char name[32];
  DWORD name_length = sizeof name;
  // A value at index 0 and none at index 1 means exactly one "creator" value exists.
  EXPECT_EQ(RegEnumValueA(race, 0, name, &name_length, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  name_length = sizeof name;
  EXPECT_EQ(RegEnumValueA(race, 1, name, &name_length, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  RegCloseKey(race);
}

TEST_F(RegistryProcessesTest, ParentAndChildSeeEachOthersWrites) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Velqor", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD parent_value = 11;
  // The value is written before the child starts, so the child must see it.
  ASSERT_EQ(RegSetValueExA(key, "FromParent", 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&parent_value), sizeof parent_value),
            ERROR_SUCCESS);
  // The child uses the handle and the connection state it inherited.
  EXPECT_EQ(run_in_child([key] {
              // The child returns 1 if it cannot read the parent's 11, 2 if its write fails, and 0
              // otherwise.
              DWORD value = 0;
              DWORD size = sizeof value;
              if (RegQueryValueExA(key, "FromParent", nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
                  value != 11) {
                return 1;
              }
              const DWORD child_value = 22;
              return RegSetValueExA(key, "FromChild", 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&child_value),
                                    sizeof child_value) == ERROR_SUCCESS
                         ? 0
                         : 2;
            }),
            0);
  DWORD value = 0;
  DWORD size = sizeof value;
  // The same handle in the parent must see the child's write after the child has exited.
  ASSERT_EQ(RegQueryValueExA(key, "FromChild", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                             &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 22u);
  RegCloseKey(key);
}

}  // namespace
}  // namespace kelc::test
