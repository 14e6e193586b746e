// The Windows displays as the library enumerates them, and the normalised
// display areas both managers are told.
#include <kelc/host.h>

#include <array>
#include <cstring>
#include <string>

#include "api_test_support.h"
#include "display_table.h"
#include "scripted_manager.h"

namespace kelapi::test {
namespace {

// The field order matches the 16-byte registry value that told_area unpacks: x, y, width, height.
// The defaulted == lets one EXPECT_EQ compare a whole area.
struct Area {
  int32_t x, y, width, height;
  bool operator==(const Area&) const = default;
};

void PrintTo(const Area& a, std::ostream* out) { *out << a.x << "," << a.y << " " << a.width << "x" << a.height; }

// What a manager keeps of the area it was told for a display (1-based).
std::optional<Area> told_area(const std::string& manager_key, int display) {
  // Reads the value DisplayArea<n> under the manager's key in HKLM, e.g. DisplayArea3 for the
  // third display. A missing value, or any size but 16 bytes, gives nullopt, so "never told" stays
  // distinct from a wrong area.
  const auto bytes = registry_value(HKEY_LOCAL_MACHINE, manager_key, ("DisplayArea" + std::to_string(display)).c_str());
  if (!bytes || bytes->size() != 16) return std::nullopt;
  std::array<int32_t, 4> v{};
  // The four int32 values are taken in host byte order, as the bytes lie in the registry value.
  std::memcpy(v.data(), bytes->data(), 16);
  return Area{v[0], v[1], v[2], v[3]};
}

class Displays : public LinkedMachineTest {
 protected:
  void use_layout(std::vector<kelc::DisplayRect> layout) {
    std::string error;
    // The library's error text is appended to the failure. Because this is a helper, a failed
    // ASSERT returns only from use_layout.
    ASSERT_TRUE(kelc::set_display_layout(layout, &error)) << error;
  }
};

std::string display_name(BYTE index, BYTE length = 19) {
  std::array<char, 21> name{};
  name.fill('#');
  if (GetDisplayName(index, name.data(), length) != 1) return "<none>";
  return name.data();
}

// Horizontal values scale by the primary's width and vertical ones by its height, so the primary
// becomes 65535 by 65535. Display 3's x is 3840 * 65535 / 1920 = 131070.
TEST_F(Displays, SideBySideMonitorsAreToldInNormalisedUnits) {
  use_layout({{0, 0, 1920, 1080, true}, {1920, 0, 1920, 1080, false}, {3840, 56, 1280, 1024, false}});
  EXPECT_EQ(GetExistDisplays(), 3);
  EXPECT_EQ(display_name(1), "DISPLAY1");
  EXPECT_EQ(display_name(3), "DISPLAY3");
  for (const std::string& key : {kUsbManagerKey, kRs232ManagerKey}) {
    EXPECT_EQ(told_area(key, 1), (Area{0, 0, 65535, 65535})) << key;
    EXPECT_EQ(told_area(key, 2), (Area{65535, 0, 65535, 65535})) << key;
    // Truncating division: 56 * 65535 / 1080 = 3398.05, 1280 * 65535 / 1920 = 43690,
    // 1024 * 65535 / 1080 = 62136.9.
    EXPECT_EQ(told_area(key, 3), (Area{131070, 3398, 43690, 62136})) << key;
  }
  // The pixel rectangle comes back with right and bottom edges, not sizes: left 1920 plus width
  // 1920 gives right 3840.
  RECT area{};
  ASSERT_EQ(GetDisplayArea("DISPLAY2", &area), 1);
  EXPECT_EQ((std::array<LONG, 4>{area.left, area.top, area.right, area.bottom}),
            (std::array<LONG, 4>{1920, 0, 3840, 1080}));
}

TEST_F(Displays, AMonitorLeftOfThePrimaryGetsANegativePlace) {
  use_layout({{0, 0, 1920, 1080, true}, {-1920, 0, 1920, 1080, false}});
  EXPECT_EQ(GetExistDisplays(), 2);
  // Scaling keeps the sign: -1920 * 65535 / 1920 = -65535.
  EXPECT_EQ(told_area(kUsbManagerKey, 2), (Area{-65535, 0, 65535, 65535}));
  RECT area{};
  ASSERT_EQ(GetDisplayArea("DISPLAY2", &area), 1);
  EXPECT_EQ(area.left, -1920);
}

TEST_F(Displays, AtMostTenDisplaysAreRecorded) {
  std::vector<kelc::DisplayRect> layout;
  // Twelve 800-wide displays sit side by side with the first as primary, so one unit step is 800
  // pixels. Display 10, at x = 7200, is told 9 * 65535.
  for (int i = 0; i < 12; ++i) layout.push_back({i * 800, 0, 800, 600, i == 0});
  use_layout(layout);
  EXPECT_EQ(GetExistDisplays(), 10);
  EXPECT_EQ(display_name(10), "DISPLAY10");
  EXPECT_EQ(display_name(11), "<none>");
  EXPECT_EQ(told_area(kUsbManagerKey, 10), (Area{9 * 65535, 0, 65535, 65535}));
}

TEST_F(Displays, NamesAreLookedUpExactlyAndCopiedOnlyWhenTheyFit) {
  use_layout({{0, 0, 1024, 768, true}});
  ASSERT_EQ(GetExistDisplays(), 1);
  EXPECT_EQ(display_name(1, 7), "<none>");  // DISPLAY1 has 8 characters
  EXPECT_EQ(display_name(1, 8), "DISPLAY1");
  EXPECT_EQ(display_name(0), "<none>");
  EXPECT_EQ(display_name(2), "<none>");
  EXPECT_EQ(GetDisplayName(1, nullptr, 19), 0);

  // The area is seeded with 1,2,3,4, so area.left still being 1 shows that none of the failing
  // lookups wrote into it. Names match case-sensitively and in full.
  RECT area{1, 2, 3, 4};
  EXPECT_EQ(GetDisplayArea("display1", &area), 0);
  EXPECT_EQ(GetDisplayArea("DISPLAY", &area), 0);
  EXPECT_EQ(GetDisplayArea("DISPLAY1 and a name too long for any slot", &area), 0);
  EXPECT_EQ(GetDisplayArea(nullptr, &area), 0);
  EXPECT_EQ(GetDisplayArea("DISPLAY1", nullptr), 0);
  EXPECT_EQ(area.left, 1);
  EXPECT_EQ(GetDisplayArea("DISPLAY1", &area), 1);
  EXPECT_EQ(area.right, 1024);
}

// strnlen stops at entry.size(), so an entry with no terminator is still read within its bounds.
std::string cleaned(std::string_view device_name) {
  const NameEntry entry = display_name_of(device_name);
  return {entry.data(), ::strnlen(entry.data(), entry.size())};
}

TEST(DisplayNames, BackslashesAndFullStopsAreDropped) {
  EXPECT_EQ(cleaned("\\\\.\\DISPLAY12"), "DISPLAY12");
  EXPECT_EQ(cleaned("\\\\.\\DISPLAY1"), "DISPLAY1");
  EXPECT_EQ(cleaned(".\\A.B\\"), "AB");
  // Cut to what a slot holds, always terminated.
  EXPECT_EQ(cleaned("\\\\.\\DISPLAY" + std::string(30, '9')), "DISPLAY" + std::string(12, '9'));
}

// A machine with only the USB controller linked, and an RS232 manager
// played by the test that refuses every display area.
class DisplaysRefused : public ::testing::Test {
 protected:
  // Besides the linked USB controller, an RS232_DEVICE0 value is written under the Nvt key.
  // Enumeration then also addresses an RS232 manager, which the test plays with ScriptedManager.
  DisplaysRefused() : machine(description_of({R"("name":"USB_DEVICE0")"})) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Nvt", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key, nullptr);
    const DWORD zero = 0;
    RegSetValueExA(key, "RS232_DEVICE0", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
    RegCloseKey(key);
  }
  void TearDown() override { close_all_connections(); }

  kelc::test::TestMachine machine;
};

TEST_F(DisplaysRefused, ARefusedAreaFailsTheEnumeration) {
  // Every request gets the single byte 0 back, which the library takes as a refusal. The 17-byte
  // input is one byte more than the 16-byte area that told_area reads.
  ScriptedManager rs232("NvtRs232D", [](const ScriptedRequest&) { return std::vector<uint8_t>{0}; });
  EXPECT_EQ(GetExistDisplays(), 0);
  const auto requests = rs232.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].request, Request::SetDisplayArea);
  EXPECT_EQ(requests[0].input.size(), 17u);
  EXPECT_FALSE(told_area(kUsbManagerKey, 1));  // the RS232 manager goes first; nothing after its refusal
}

}  // namespace
}  // namespace kelapi::test
