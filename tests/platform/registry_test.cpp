/*
 * Tests the registry API on a fresh machine root. Key paths and value names compare ignoring case
 * but keep the spelling they were created with. RegCreateKeyExA creates missing parents and
 * reports whether it created the key. Values and subkeys enumerate in insertion order, and queries
 * and enumeration follow the Windows buffer-size rules. Deleting removes values and keys, and a
 * handle to a deleted key fails with ERROR_KEY_DELETED. The registry is stored in registry.db
 * under the current machine root. Key owns one handle for a scope, and the helpers below write and
 * read values through it.
 */
#include <gtest/gtest.h>
#include <kelc/host.h>

#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "fresh_root.h"

namespace kelc::test {
namespace {

using RegistryTest = PlatformTest;

// Opens or creates a key and closes it at the end of the scope.
class Key {
 public:
  // Opens or creates the key with full access and keeps the status instead of failing, so tests
  // assert on status(). When given, disposition tells whether the key was created or already
  // existed.
  Key(HKEY parent, const char* path, DWORD* disposition = nullptr) {
    status_ = RegCreateKeyExA(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key_, disposition);
  }
  // Opens an existing key read-only, through the private default constructor, and returns it by
  // moving.
  static Key open(HKEY parent, const char* path) {
    Key key;
    key.status_ = RegOpenKeyExA(parent, path, 0, KEY_READ, &key.key_);
    return key;
  }
  // The source loses its handle, so only one destructor closes it.
  Key(Key&& other) noexcept : key_(other.key_), status_(other.status_) { other.key_ = nullptr; }
  ~Key() {
    // A failed open leaves key_ null, and nothing is closed for it.
    if (key_ != nullptr) RegCloseKey(key_);
  }
  HKEY get() const { return key_; }
  LSTATUS status() const { return status_; }

 private:
  Key() = default;
  HKEY key_ = nullptr;
  LSTATUS status_ = ERROR_SUCCESS;
};

// The size includes the terminator, so "Beep" is written as 5 bytes.
LSTATUS set_string(HKEY key, const char* name, const std::string& text) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1));
}

LSTATUS set_dword(HKEY key, const char* name, DWORD value) {
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value);
}

// Reads a value into a zeroed 256-byte buffer and returns its bytes up to the first zero. Any
// error, including a value too large for the buffer, gives "<missing>".
std::string query_string(HKEY key, const char* name) {
  char buffer[256] = {};
  DWORD size = sizeof buffer;
  DWORD type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
      ERROR_SUCCESS) {
    return "<missing>";
  }
  return std::string(buffer);
}

// Enumerates from index 0 until ERROR_NO_MORE_ITEMS. The returned length excludes the terminator,
// so it gives the exact name.
std::vector<std::string> value_names(HKEY key) {
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    char name[64];
    DWORD length = sizeof name;
    const LSTATUS status =
        RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(status, ERROR_SUCCESS);
    names.emplace_back(name, length);
  }
  return names;
}

TEST_F(RegistryTest, KeyPathsAndValueNamesIgnoreCaseAndKeepTheirSpelling) {
  {
    // The inner scope closes this handle before the key is reopened under another spelling.
    Key settings(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\NvtApp");
    ASSERT_EQ(settings.status(), ERROR_SUCCESS);
    ASSERT_EQ(set_string(settings.get(), "SoundType", "Beep"), ERROR_SUCCESS);
  }
  // A leading backslash and different case still find the key that was just created.
  Key opened = Key::open(HKEY_LOCAL_MACHINE, "\\system\\currentcontrolset\\CONTROL\\nvtapp");
  ASSERT_EQ(opened.status(), ERROR_SUCCESS);
  EXPECT_EQ(query_string(opened.get(), "SOUNDTYPE"), "Beep");
  // Looking a value up under another case does not rename it.
  EXPECT_EQ(value_names(opened.get()), std::vector<std::string>{"SoundType"});

  // Setting through another spelling updates the same value.
  ASSERT_EQ(set_string(opened.get(), "soundtype", "Melody"), ERROR_SUCCESS);
  // Still a single entry with the first spelling, so the write replaced the value instead of
  // adding one.
  EXPECT_EQ(value_names(opened.get()), std::vector<std::string>{"SoundType"});
  EXPECT_EQ(query_string(opened.get(), "SoundType"), "Melody");

  Key control = Key::open(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control");
  char name[32];
  DWORD length = sizeof name;
  // Subkey enumeration returns the created spelling "NvtApp", not the lowercase form used to open
  // it.
  ASSERT_EQ(RegEnumKeyExA(control.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(std::string(name, length), "NvtApp");

  // The hives are separate trees.
  EXPECT_EQ(Key::open(HKEY_CURRENT_USER, "SYSTEM\\CurrentControlSet").status(),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, CreateMakesMissingParentsAndReportsTheDisposition) {
  DWORD disposition = 0;
  {
    // One call creates "Control Panel", "Mouse" and "Extra". The disposition describes only the
    // last key.
    Key deep(HKEY_CURRENT_USER, "Control Panel\\Mouse\\Extra", &disposition);
    ASSERT_EQ(deep.status(), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  }
  EXPECT_EQ(Key::open(HKEY_CURRENT_USER, "Control Panel\\Mouse").status(), ERROR_SUCCESS);
  // A trailing backslash is ignored, and the existing key is opened.
  Key again(HKEY_CURRENT_USER, "control panel\\MOUSE\\extra\\", &disposition);
  ASSERT_EQ(again.status(), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

  // A relative create below an opened key.
  Key child(again.get(), "Child", &disposition);
  ASSERT_EQ(child.status(), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // The key created relative to an open handle can be reached by its full path from the hive.
  EXPECT_EQ(Key::open(HKEY_CURRENT_USER, "Control Panel\\Mouse\\Extra\\Child").status(),
            ERROR_SUCCESS);

  Key broken(HKEY_CURRENT_USER, "A\\\\B");
  // An empty component between two backslashes is rejected, and no handle is returned.
  EXPECT_EQ(broken.status(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(broken.get(), nullptr);
}

TEST_F(RegistryTest, ValuesEnumerateInInsertionOrderAndAnUpdateKeepsItsPlace) {
  Key key(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Nvt");
  ASSERT_EQ(set_string(key.get(), "RS232_DEVICE2", "x"), ERROR_SUCCESS);
  ASSERT_EQ(set_dword(key.get(), "Other", 7), ERROR_SUCCESS);
  ASSERT_EQ(set_string(key.get(), "RS232_DEVICE0", "y"), ERROR_SUCCESS);
  // The order is insertion order, not alphabetical.
  EXPECT_EQ(value_names(key.get()),
            (std::vector<std::string>{"RS232_DEVICE2", "Other", "RS232_DEVICE0"}));

  // Updating (even to another type) keeps the position.
  ASSERT_EQ(set_string(key.get(), "OTHER", "now a string"), ERROR_SUCCESS);
  EXPECT_EQ(value_names(key.get()),
            (std::vector<std::string>{"RS232_DEVICE2", "Other", "RS232_DEVICE0"}));
  // The value that was a DWORD now reads back as the new string.
  EXPECT_EQ(query_string(key.get(), "Other"), "now a string");

  // A value deleted and set again goes to the end.
  ASSERT_EQ(RegDeleteValueA(key.get(), "rs232_device2"), ERROR_SUCCESS);
  // The delete matched "RS232_DEVICE2" ignoring case. Setting it again appends it at the end.
  ASSERT_EQ(set_string(key.get(), "RS232_DEVICE2", "z"), ERROR_SUCCESS);
  EXPECT_EQ(value_names(key.get()),
            (std::vector<std::string>{"Other", "RS232_DEVICE0", "RS232_DEVICE2"}));
}

TEST_F(RegistryTest, QueryFollowsTheSizeProtocolForEveryType) {
  Key key(HKEY_LOCAL_MACHINE, "Software\\Types");
  const std::string text = "C:\\WINDOWS\\inf";
  const BYTE multi[] = "first\0second\0";  // with the array's own zero: double-zero end
  const BYTE binary[] = {0x00, 0xFF, 0x10, 0x00};
  const DWORD dword = 0x12345678;
  struct Case {
    const char* name;
    DWORD type;
    const BYTE* data;
    DWORD size;
  };
  // Sizes: "C:\WINDOWS\inf" is 14 characters, so 15 bytes. The multi-string is 13 characters plus
  // the array's zero, so 14 bytes. Binary and DWORD are 4 bytes each, and Empty is 0.
  const Case cases[] = {
      {"Sz", REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
       static_cast<DWORD>(text.size() + 1)},
      {"Expand", REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
       static_cast<DWORD>(text.size() + 1)},
      {"Multi", REG_MULTI_SZ, multi, sizeof multi},
      {"Binary", REG_BINARY, binary, sizeof binary},
      {"Dword", REG_DWORD, reinterpret_cast<const BYTE*>(&dword), sizeof dword},
      {"Empty", REG_BINARY, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RegSetValueExA(key.get(), c.name, 0, c.type, c.data, c.size), ERROR_SUCCESS);

    DWORD type = 0;
    DWORD size = 0;
    // A null data pointer with a size pointer reports the type and size without copying.
    ASSERT_EQ(RegQueryValueExA(key.get(), c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.size);

    if (c.size > 0) {
      // A buffer one byte short gives ERROR_MORE_DATA and the size needed, for example 15 for "Sz"
      // when given 14.
      std::vector<BYTE> small(c.size - 1, 0xEE);
      size = static_cast<DWORD>(small.size());
      EXPECT_EQ(RegQueryValueExA(key.get(), c.name, nullptr, &type, small.data(), &size),
                ERROR_MORE_DATA);
      EXPECT_EQ(size, c.size);
    }

    // Four extra bytes set to 0xEE show whether the copy goes past the value. The returned size
    // must be the value's size, not the buffer's.
    std::vector<BYTE> exact(c.size + 4, 0xEE);
    size = static_cast<DWORD>(exact.size());
    ASSERT_EQ(RegQueryValueExA(key.get(), c.name, nullptr, &type, exact.data(), &size),
              ERROR_SUCCESS);
    ASSERT_EQ(size, c.size);
    if (c.size > 0) {
      EXPECT_EQ(std::memcmp(exact.data(), c.data, c.size), 0);
    }
    EXPECT_EQ(exact[c.size], 0xEE) << "wrote past the value";
  }

  DWORD size = 0;
  // A missing value gives ERROR_FILE_NOT_FOUND even for a size-only query.
  EXPECT_EQ(RegQueryValueExA(key.get(), "Missing", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  BYTE buffer[4];
  // A data buffer without a size pointer is rejected, and so is a write of nonzero size with no
  // data.
  EXPECT_EQ(RegQueryValueExA(key.get(), "Sz", nullptr, nullptr, buffer, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExA(key.get(), "Bad", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, EnumValueCountsTheTerminatorOnInputOnly) {
  Key key(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Nvt");
  // The string is 32 characters, so 33 bytes with the terminator, which is more than the 20-byte
  // buffer used below.
  ASSERT_EQ(set_string(key.get(), "RS232_DEVICE0", "a value longer than twenty bytes"),
            ERROR_SUCCESS);
  ASSERT_EQ(set_dword(key.get(), "RS232_DEVICE1", 1), ERROR_SUCCESS);

  char name[20];
  DWORD length = 13;  // "RS232_DEVICE0" has 13 characters: no room for the terminator
  // On input the name length counts the terminator, and on output it does not. 13 fails, while 14
  // succeeds and returns 13.
  EXPECT_EQ(RegEnumValueA(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  length = 14;
  ASSERT_EQ(RegEnumValueA(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(length, 13u);
  EXPECT_STREQ(name, "RS232_DEVICE0");

  // The library's pattern: 20-character name, 20-byte data buffer.
  BYTE data[20];
  DWORD data_size = sizeof data;
  DWORD type = 0;
  length = sizeof name;
  EXPECT_EQ(RegEnumValueA(key.get(), 0, name, &length, nullptr, &type, data, &data_size),
            ERROR_MORE_DATA);
  // The data buffer is too small, and data_size is set to the 33 bytes needed.
  EXPECT_EQ(data_size, 33u);
  data_size = sizeof data;
  length = sizeof name;
  // The DWORD at index 1 fits in 4 bytes.
  ASSERT_EQ(RegEnumValueA(key.get(), 1, name, &length, nullptr, &type, data, &data_size),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "RS232_DEVICE1");
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(data_size, 4u);

  length = sizeof name;
  EXPECT_EQ(RegEnumValueA(key.get(), 2, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  // A null name buffer is rejected.
  EXPECT_EQ(RegEnumValueA(key.get(), 0, nullptr, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, EnumKeysInCreationOrder) {
  Key parent(HKEY_LOCAL_MACHINE, "Enum");
  // Each temporary Key is closed right away. The creation order is not alphabetical, so the check
  // shows the order is kept.
  for (const char* child : {"USB", "ROOT", "Acpi"}) Key(parent.get(), child);
  std::vector<std::string> names;
  char name[8];
  for (DWORD index = 0;; ++index) {
    DWORD length = sizeof name;
    // The class buffer is prefilled so that the reported class length of 0 is meaningful: these
    // keys have no class.
    char class_name[4] = "xx";
    DWORD class_length = sizeof class_name;
    const LSTATUS status = RegEnumKeyExA(parent.get(), index, name, &length, nullptr, class_name,
                                         &class_length, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(class_length, 0u);
    names.emplace_back(name, length);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"USB", "ROOT", "Acpi"}));
  // "ROOT" needs 4 characters plus a terminator, and 3 is too small.
  DWORD length = 3;  // "ROOT" needs 5
  EXPECT_EQ(RegEnumKeyExA(parent.get(), 1, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
}

TEST_F(RegistryTest, DeletingValuesAndKeys) {
  Key key(HKEY_LOCAL_MACHINE, "Software\\Velqor\\Leaf");
  ASSERT_EQ(set_dword(key.get(), "Flag", 1), ERROR_SUCCESS);
  // Deleting a missing value gives ERROR_FILE_NOT_FOUND. "FLAG" matches "Flag" ignoring case.
  EXPECT_EQ(RegDeleteValueA(key.get(), "Nothing"), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegDeleteValueA(key.get(), "FLAG"), ERROR_SUCCESS);
  EXPECT_EQ(query_string(key.get(), "Flag"), "<missing>");

  // A key that still has the subkey Leaf cannot be deleted, and a missing key gives
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Velqor"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Velqor\\Nothing"), ERROR_FILE_NOT_FOUND);
  // Leaf holds a value again, yet deleting it succeeds, so values do not block deletion.
  ASSERT_EQ(set_dword(key.get(), "Flag", 1), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "software\\velqor\\leaf"), ERROR_SUCCESS);
  EXPECT_EQ(Key::open(HKEY_LOCAL_MACHINE, "Software\\Velqor\\Leaf").status(), ERROR_FILE_NOT_FOUND);
  // The handle outlives its key; a new key of the same name is another key.
  Key recreated(HKEY_LOCAL_MACHINE, "Software\\Velqor\\Leaf");
  // The old handle still refers to the deleted key and fails. The recreated key starts with no
  // values.
  EXPECT_EQ(set_dword(key.get(), "Flag", 2), ERROR_KEY_DELETED);
  EXPECT_EQ(value_names(recreated.get()), std::vector<std::string>{});

  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);  // not a hive
  // A made-up handle value is rejected by both close and open.
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(uintptr_t{0x1234})), ERROR_INVALID_HANDLE);
  HKEY result;
  EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(uintptr_t{0x1234}), "x", 0, KEY_READ, &result),
            ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, FollowsTheMachineRoot) {
  {
    Key key(HKEY_LOCAL_MACHINE, "Software\\Velqor");
    ASSERT_EQ(set_string(key.get(), "Where", "first"), ERROR_SUCCESS);
  }
  {
    FreshRoot other;  // switches this process to another machine
    // Inside the other root the key written above does not exist.
    EXPECT_EQ(Key::open(HKEY_LOCAL_MACHINE, "Software\\Velqor").status(), ERROR_FILE_NOT_FOUND);
  }  // back on the first machine
  Key key = Key::open(HKEY_LOCAL_MACHINE, "Software\\Velqor");
  // After switching back, the value written before the switch is still there.
  EXPECT_EQ(query_string(key.get(), "Where"), "first");
  // The registry is kept in registry.db under the machine root.
  EXPECT_TRUE(std::filesystem::exists(root_.path() / "registry.db"));
}

}  // namespace
}  // namespace kelc::test
