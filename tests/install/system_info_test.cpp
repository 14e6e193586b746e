// Version, environment, message texts, string trimming and file deletion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <shlwapi.h>
#include <windows.h>

#include "install_fixture.h"

namespace kelc::test {
namespace {

// extended_works says whether GetVersionExA accepts the OSVERSIONINFOEXA size for this version.
// platform and build_number are the values expected in the plain structure.
struct VersionCase {
  const char* name;
  WindowsVersion configured;
  bool extended_works;
  DWORD platform;
  DWORD build_number;
};

// Each case gets a fresh root, so set_windows_version writes to nothing shared with other cases.
class VersionReport : public ::testing::TestWithParam<VersionCase> {
 protected:
  ScratchMachine machine_;
};

TEST_P(VersionReport, FollowsTheMachine) {
  const VersionCase& c = GetParam();
  ASSERT_TRUE(set_windows_version(c.configured));
  OSVERSIONINFOEXA extended{};
  extended.dwOSVersionInfoSize = sizeof extended;
  EXPECT_EQ(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&extended)) != FALSE, c.extended_works);
  OSVERSIONINFOA plain{};
  plain.dwOSVersionInfoSize = sizeof plain;
  ASSERT_TRUE(GetVersionExA(&plain));
  EXPECT_EQ(plain.dwMajorVersion, c.configured.major);
  EXPECT_EQ(plain.dwMinorVersion, c.configured.minor);
  EXPECT_EQ(plain.dwPlatformId, c.platform);
  EXPECT_EQ(plain.dwBuildNumber, c.build_number);
  // The version that was set comes back unchanged through windows_version.
  EXPECT_EQ(windows_version(), c.configured);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, VersionReport,
    ::testing::Values(VersionCase{"XP", {5, 1, 2600, true}, true, VER_PLATFORM_WIN32_NT, 2600},
                      VersionCase{"Seven", {6, 1, 7601, true}, true, VER_PLATFORM_WIN32_NT, 7601},
                      // 9x knows only the plain structure; its build carries the version.
                      VersionCase{"Ninety8", {4, 10, 1998, false}, false, VER_PLATFORM_WIN32_WINDOWS,
                                  0x040A07CEu}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(VersionDefaults, AreWindows7AndBadSizesFail) {
  ScratchMachine machine;
  // With nothing set, the machine reports 6.1.7601 NT.
  EXPECT_EQ(windows_version(), (WindowsVersion{6, 1, 7601, true}));
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = 12;
  // A size field of 12 is smaller than the structure, so the call fails with
  // ERROR_INSUFFICIENT_BUFFER.
  EXPECT_FALSE(GetVersionExA(&info));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // A major version of 300 is refused.
  EXPECT_FALSE(set_windows_version({300, 1, 1, true}));
}

TEST(Environment, WindirIsTheWindowsDirectoryUnlessTheProcessSetsIt) {
  char buffer[64] = {};
  // Variable names are matched without regard to case. On success the call returns the length
  // without the NUL, which is 10 for C:\WINDOWS.
  EXPECT_EQ(GetEnvironmentVariableA("WinDir", buffer, sizeof buffer), 10u);
  EXPECT_STREQ(buffer, "C:\\WINDOWS");
  char small[4] = {'x'};
  // When the buffer is too small, the call returns the size it needs including the NUL, 10 + 1 =
  // 11, and leaves the buffer unchanged.
  EXPECT_EQ(GetEnvironmentVariableA("windir", small, sizeof small), 11u);  // size it needs
  EXPECT_EQ(small[0], 'x');
  ::setenv("KELC_TEST_VARIABLE", "value", 1);
  EXPECT_EQ(GetEnvironmentVariableA("kelc_test_variable", buffer, sizeof buffer), 5u);
  EXPECT_STREQ(buffer, "value");
  ::unsetenv("KELC_TEST_VARIABLE");
  EXPECT_EQ(GetEnvironmentVariableA("KELC_TEST_VARIABLE", buffer, sizeof buffer), 0u);
  // A missing variable gives 0 and ERROR_ENVVAR_NOT_FOUND.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
}

struct MessageCase {
  DWORD code;
  const char* text;  // nullptr: no system text
};

class SystemMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(SystemMessages, ComeInAnAllocatedBuffer) {
  char* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER, the buffer argument takes the address of a char pointer,
  // and the call stores a newly allocated text there. The returned length does not include the
  // NUL.
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                                      GetParam().code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                      reinterpret_cast<LPSTR>(&text), 0, nullptr);
  if (GetParam().text == nullptr) {
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
    return;
  }
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), GetParam().text);
  EXPECT_EQ(length, std::strlen(GetParam().text));
  // LocalFree returns null when it has freed the buffer.
  EXPECT_EQ(LocalFree(text), nullptr);
}

// The texts end in CRLF. The last two codes have no system text.
INSTANTIATE_TEST_SUITE_P(Codes, SystemMessages,
                         ::testing::Values(MessageCase{2, "The system cannot find the file specified.\r\n"},
                                           MessageCase{259, "No more data is available.\r\n"},
                                           MessageCase{1060, "The specified service does not exist as an "
                                                             "installed service.\r\n"},
                                           MessageCase{0xE000020Bu, nullptr},
                                           MessageCase{0xE0000101u, nullptr}));

struct TrimCase {
  const char* text;
  const char* characters;
  const char* result;
  // trimmed says whether StrTrimA removed any characters.
  bool trimmed;
};

class StringTrim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(StringTrim, RemovesTheCharactersFromBothEnds) {
  // StrTrimA edits the string in place, so the text is first copied into a writable buffer.
  char text[64] = {};
  std::strcpy(text, GetParam().text);
  EXPECT_EQ(StrTrimA(text, GetParam().characters) != FALSE, GetParam().trimmed);
  EXPECT_STREQ(text, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Cases, StringTrim,
                         ::testing::Values(TrimCase{"oem12.inf", ",inf", "oem12.", true},
                                           TrimCase{"input.inf", ",inf", "put.", true},
                                           TrimCase{"OEM3.INF", ",inf", "OEM3.INF", false},
                                           TrimCase{"  padded  ", " ", "padded", true},
                                           TrimCase{"fin", ",inf", "", true}));

TEST(DeleteFile, TakesWindowsPathsAndRefusesFolders) {
  ScratchMachine machine;
  std::ofstream(kelc::host_path("C:\\WINDOWS\\inf\\oem4.inf")) << "x";
  // Windows paths are matched without regard to case.
  EXPECT_TRUE(DeleteFileA("c:\\windows\\INF\\OEM4.inf"));
  EXPECT_FALSE(windows_file_exists("C:\\WINDOWS\\inf\\oem4.inf"));
  EXPECT_FALSE(DeleteFileA("C:\\WINDOWS\\inf\\oem4.inf"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A folder is refused with ERROR_ACCESS_DENIED, not deleted.
  EXPECT_FALSE(DeleteFileA("C:\\WINDOWS\\inf"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
}  // namespace kelc::test
