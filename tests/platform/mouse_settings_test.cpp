// Double-click settings: saved ones are shared by every process of the
// machine, unsaved ones stay in the process that made them.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "fresh_root.h"

namespace kelc::test {
namespace {

using MouseSettingsTest = PlatformTest;

// Reads a value under HKCU "Control Panel\Mouse" as text. It returns marker strings that tell a
// missing key, a missing value and non-REG_SZ data apart. The size passed is one less than the
// zeroed buffer, so a value that fills it is still zero-terminated.
std::string saved_text(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Mouse", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return "<no key>";
  }
  char text[32] = {};
  DWORD size = sizeof text - 1;
  DWORD type = 0;
  const LSTATUS status =
      RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return "<no value>";
  return type == REG_SZ ? std::string(text) : "<not text>";
}

TEST_F(MouseSettingsTest, WindowsDefaultsBeforeAnythingIsSaved) {
  // With a fresh root nothing is saved, so the Windows defaults apply: 500 ms and a 4 by 4 pixel
  // double-click area.
  EXPECT_EQ(GetDoubleClickTime(), 500u);
  EXPECT_EQ(GetSystemMetrics(SM_CXDOUBLECLK), 4);
  EXPECT_EQ(GetSystemMetrics(SM_CYDOUBLECLK), 4);
}

TEST_F(MouseSettingsTest, SavedSettingsAreReadByAnotherProcess) {
  // The child exits 0 only if all three saves succeed, and the parent asserts on that code before
  // checking.
  const int saved = run_in_child([] {
    // SPIF_UPDATEINIFILE is what makes a change persist. The next test shows that SPIF_SENDCHANGE
    // alone does not.
    constexpr UINT kSave = SPIF_UPDATEINIFILE | SPIF_SENDCHANGE;
    return SystemParametersInfoA(SPI_SETDOUBLECLICKTIME, 700, nullptr, kSave) &&
                   SystemParametersInfoA(SPI_SETDOUBLECLKWIDTH, 30, nullptr, kSave) &&
                   SystemParametersInfoA(SPI_SETDOUBLECLKHEIGHT, 40, nullptr, kSave)
               ? 0
               : 1;
  });
  ASSERT_EQ(saved, 0);
  // The parent never set anything, so these values can only come from what the child saved.
  EXPECT_EQ(GetDoubleClickTime(), 700u);
  EXPECT_EQ(GetSystemMetrics(SM_CXDOUBLECLK), 30);
  EXPECT_EQ(GetSystemMetrics(SM_CYDOUBLECLK), 40);
  // Kept as Windows keeps them: decimal text.
  EXPECT_EQ(saved_text("DoubleClickSpeed"), "700");
  EXPECT_EQ(saved_text("DoubleClickWidth"), "30");
  EXPECT_EQ(saved_text("DoubleClickHeight"), "40");
}

TEST_F(MouseSettingsTest, UnsavedSettingsStayInTheirProcess) {
  const int changed = run_in_child([] {
    // Neither call passes SPIF_UPDATEINIFILE. The child returns 1 if a call fails, 2 if it cannot
    // see its own change, and 0 otherwise.
    if (!SystemParametersInfoA(SPI_SETDOUBLECLICKTIME, 900, nullptr, 0) ||
        !SystemParametersInfoA(SPI_SETDOUBLECLKWIDTH, 12, nullptr, SPIF_SENDCHANGE)) {
      return 1;
    }
    return GetDoubleClickTime() == 900 && GetSystemMetrics(SM_CXDOUBLECLK) == 12 ? 0 : 2;
  });
  ASSERT_EQ(changed, 0);
  // The parent still sees the defaults, and the key was never even created.
  EXPECT_EQ(GetDoubleClickTime(), 500u);
  EXPECT_EQ(GetSystemMetrics(SM_CXDOUBLECLK), 4);
  EXPECT_EQ(saved_text("DoubleClickSpeed"), "<no key>");

  // Saving later replaces this process's own unsaved value.
  ASSERT_TRUE(SystemParametersInfoA(SPI_SETDOUBLECLICKTIME, 300, nullptr, 0));
  // The unsaved 300 in this process is overridden by saving 550, which is then what reads back.
  ASSERT_TRUE(SystemParametersInfoA(SPI_SETDOUBLECLICKTIME, 550, nullptr, SPIF_UPDATEINIFILE));
  EXPECT_EQ(GetDoubleClickTime(), 550u);
}

TEST_F(MouseSettingsTest, DoubleClickTimeIsKeptWithinWindowsLimits) {
  struct Case {
    UINT asked;
    UINT kept;
  };
  // Worked cases: 0 asks for the default 500, anything above 5000 is clamped to 5000, and 100 is
  // kept.
  for (const Case test : {Case{0, 500}, Case{5000, 5000}, Case{5001, 5000}, Case{100, 100}}) {
    SCOPED_TRACE(test.asked);
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETDOUBLECLICKTIME, test.asked, nullptr,
                                      SPIF_UPDATEINIFILE));
    EXPECT_EQ(GetDoubleClickTime(), test.kept);
  }
  // An action outside the double-click settings is refused with FALSE.
  EXPECT_FALSE(SystemParametersInfoA(0x0071 /* SPI_SETMOUSESPEED */, 10, nullptr, 0));
}

TEST_F(MouseSettingsTest, UnreadableSavedTextCountsAsTheDefault) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Mouse", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char text[] = "fast";
  ASSERT_EQ(RegSetValueExA(key, "DoubleClickSpeed", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(text), sizeof text),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // "fast" is not a decimal number, so the read falls back to 500 instead of failing.
  EXPECT_EQ(GetDoubleClickTime(), 500u);
}

}  // namespace
}  // namespace kelc::test
