// Displays in the older build: three tries at the display number without
// the pause after the wake frame, and a single primary screen on Windows
// versions without the multi-monitor functions.
#include <kelc/host.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "older_machine.h"

namespace kelapi::test {
namespace {

constexpr const char* kWake = "01 5A 0D";
constexpr const char* kReadDisplayWord = "01 47 50 39 45 0D";

class OlderDisplays : public OlderMachineTest {
 protected:
  // Parameter 0x9E holds the display number in its high nibble.
  void put_display_word(const char* four_digits) {
    const std::string frame = std::string("\x01SP9E") + four_digits + "\r";
    api.WriteBuffer(usb, frame.data(), static_cast<int>(frame.size()));
    api.FlushReadBuffer(usb);
  }
};

TEST_F(OlderDisplays, DisplayNumberIsReadWithoutAPauseAfterTheWake) {
  put_display_word("3021");
  machine.clear_frames("USB_DEVICE0");
  const uint64_t start = kelc::now_ms();
  EXPECT_EQ(api.GetDisplayNumber(usb), 3);
  EXPECT_EQ(kelc::now_ms() - start, 130u);  // 50, wake 30, exchange 50
  EXPECT_EQ(received(machine, "USB_DEVICE0"), (std::vector<std::string>{kWake, kReadDisplayWord}));
}

TEST_F(OlderDisplays, DisplayNumberGivesUpAfterThreeTries) {
  put_display_word("3021");
  machine.clear_frames("USB_DEVICE0");
  machine.control("USB_DEVICE0", {{"cmd", "fault"}, {"mode", "silent"}});
  const uint64_t start = kelc::now_ms();
  EXPECT_EQ(api.GetDisplayNumber(usb), 0);
  EXPECT_EQ(kelc::now_ms() - start, 390u + unanswered_wait_ms("silent"));
  EXPECT_EQ(received(machine, "USB_DEVICE0"),
            (std::vector<std::string>{kWake, kReadDisplayWord, kWake, kReadDisplayWord, kWake, kReadDisplayWord}));
}

// What the USB manager keeps of the area it was told for a display
// (1-based): x, y, width, height; empty when it was told none.
std::vector<int32_t> told_area(int display) {
  const std::string value = "DisplayArea" + std::to_string(display);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\NvtUsb\\Parameters", 0, KEY_READ,
                    &key) != ERROR_SUCCESS)
    return {};
  std::array<int32_t, 4> area{};
  DWORD size = sizeof area;
  const LSTATUS status =
      RegQueryValueExA(key, value.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(area.data()), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || size != sizeof area) return {};
  return {area.begin(), area.end()};
}

struct VersionCase {
  const char* what;
  kelc::WindowsVersion version;
  BYTE displays;
  const char* first_name;
};

void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.what; }

class DisplaysByWindowsVersion : public OlderMachineTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(DisplaysByWindowsVersion, WithoutMultiMonitorFunctionsThePrimaryScreenIsTheOneDisplay) {
  const VersionCase& c = GetParam();
  std::string error;
  const std::vector<kelc::DisplayRect> layout{{0, 0, 1920, 1080, true}, {1920, 0, 1280, 1024, false}};
  ASSERT_TRUE(kelc::set_display_layout(layout, &error)) << error;
  ASSERT_TRUE(kelc::set_windows_version(c.version));

  EXPECT_EQ(api.GetExistDisplays(), c.displays);
  std::array<char, 20> name{};
  ASSERT_EQ(api.GetDisplayName(1, name.data(), 19), 1);
  EXPECT_STREQ(name.data(), c.first_name);
  RECT area{};
  ASSERT_EQ(api.GetDisplayArea(c.first_name, &area), 1);
  EXPECT_EQ(area.left, 0);
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.right, 1920);
  EXPECT_EQ(area.bottom, 1080);
  // The managers were told of every display found, in normalised units.
  EXPECT_EQ(told_area(1), (std::vector<int32_t>{0, 0, 65535, 65535}));
  EXPECT_EQ(told_area(2).empty(), c.displays == 1);
}

INSTANTIATE_TEST_SUITE_P(
    OlderDisplays, DisplaysByWindowsVersion,
    ::testing::Values(VersionCase{"windows_95", {4, 0, 950, false}, 1, "DISPLAY"},
                      VersionCase{"nt_4", {4, 0, 1381, true}, 1, "DISPLAY"},
                      VersionCase{"windows_98", {4, 10, 1998, false}, 2, "DISPLAY1"},
                      VersionCase{"windows_2000", {5, 0, 2195, true}, 2, "DISPLAY1"}),
    [](const auto& test) { return std::string(test.param.what); });

}  // namespace
}  // namespace kelapi::test
