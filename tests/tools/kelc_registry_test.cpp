// kelc reg set / query against the machine's registry, checked with the
// registry functions the suite itself calls.
#include "scratch_root.h"

#include "kelc/host.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kelc::test {
namespace {

using ::testing::HasSubstr;
using Bytes = std::vector<uint8_t>;

// One registry type case: the text given to reg set, the text reg query prints back, and the type
// code and raw bytes the registry must then hold.
struct Typed {
  const char* type;
  const char* typed;  // as given to reg set
  const char* shown;  // as reg query shows it
  DWORD code;
  Bytes stored;
};

// Strings keep their terminating zero. REG_MULTI_SZ takes "\0" as a separator and ends with two
// zeros, so "a\0bc" becomes a,0,b,c,0,0. A DWORD is four little-endian bytes: 42 is stored as 2A
// 00 00 00 and shown as 0x2A. Binary hex is accepted in either case and shown in upper case.
const Typed kCases[] = {
    {"REG_SZ", "COM2", "COM2", REG_SZ, {'C', 'O', 'M', '2', 0}},
    {"REG_DWORD", "42", "0x2A", REG_DWORD, {42, 0, 0, 0}},
    {"REG_DWORD", "0xFFFFFFFF", "0xFFFFFFFF", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}},
    {"REG_MULTI_SZ", "a\\0bc", "a\\0bc", REG_MULTI_SZ, {'a', 0, 'b', 'c', 0, 0}},
    {"REG_BINARY", "0a1B", "0A1B", REG_BINARY, {0x0A, 0x1B}},
    {"REG_EXPAND_SZ", "%windir%\\inf", "%windir%\\inf", REG_EXPAND_SZ,
     {'%', 'w', 'i', 'n', 'd', 'i', 'r', '%', '\\', 'i', 'n', 'f', 0}},
};

const char* kKey = "HKLM\\Software\\KelcTest";

// Reads a value through the registry functions directly rather than through kelc, so the test
// checks what was actually stored. It returns empty when the key or value is missing; otherwise
// the 64-byte buffer is trimmed to the size the query reports.
Bytes stored_value(const char* name, DWORD& type) {
  HKEY key{};
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\KelcTest", 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  Bytes data(64);
  DWORD size = static_cast<DWORD>(data.size());
  const LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, data.data(), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return {};
  data.resize(size);
  return data;
}

TEST(KelcRegistry, SetThenQueryRoundTripsEveryType) {
  ScratchRoot root;
  // Points this process's registry functions at the scratch root, so the direct reads see the same
  // machine that kelc writes to.
  kelc::set_machine_root(root.path());
  std::string listing_expected;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Typed& c = kCases[i];
    // Each case gets its own value name, so the whole-key listing at the end holds all of them in
    // creation order.
    const std::string name = "Value" + std::to_string(i);
    SCOPED_TRACE(name + " " + c.type);
    const auto set = root.kelc({"reg", "set", kKey, name, c.type, c.typed});
    ASSERT_EQ(set.exit_code, 0) << set.err;

    const auto query = root.kelc({"reg", "query", kKey, name});
    ASSERT_EQ(query.exit_code, 0) << query.err;
    // Four spaces indent the line and separate the name, the type and the data.
    const std::string line = "    " + name + "    " + c.type + "    " + c.shown + "\n";
    EXPECT_EQ(query.out, "HKEY_LOCAL_MACHINE\\Software\\KelcTest\n" + line);
    listing_expected += line;

    DWORD type = REG_NONE;
    EXPECT_EQ(stored_value(name.c_str(), type), c.stored);
    EXPECT_EQ(type, c.code);
  }
  // The whole key: values in the order they were made, then the subkeys.
  ASSERT_EQ(root.kelc({"reg", "set", std::string(kKey) + "\\Sub", "x", "REG_SZ", "y"}).exit_code, 0);
  // The key is given in lower case: the output normalizes the hive name but keeps the caller's
  // spelling for the rest of the path.
  const auto listing = root.kelc({"reg", "query", "hkey_local_machine\\software\\kelctest"});
  ASSERT_EQ(listing.exit_code, 0) << listing.err;
  // A blank line separates the values from each subkey header, and the subkey's own values are not
  // listed.
  EXPECT_EQ(listing.out, "HKEY_LOCAL_MACHINE\\software\\kelctest\n" + listing_expected +
                             "\nHKEY_LOCAL_MACHINE\\software\\kelctest\\Sub\n");
}

TEST(KelcRegistry, QueryOfWhatIsNotThereFails) {
  ScratchRoot root;
  ASSERT_EQ(root.kelc({"reg", "set", kKey, "Present", "REG_SZ", "x"}).exit_code, 0);
  // A missing key and a missing value both exit with 1, but each gives its own message.
  const auto no_key = root.kelc({"reg", "query", "HKLM\\Software\\Missing"});
  EXPECT_EQ(no_key.exit_code, 1);
  EXPECT_THAT(no_key.err, HasSubstr("HKEY_LOCAL_MACHINE\\Software\\Missing: not found"));
  const auto no_value = root.kelc({"reg", "query", kKey, "Absent"});
  EXPECT_EQ(no_value.exit_code, 1);
  EXPECT_THAT(no_value.err, HasSubstr("value \"Absent\" not found"));
}

}  // namespace
}  // namespace kelc::test
