// The INF reader through the SetupAPI functions: syntax, lookups, the size
// protocol and the errors Windows gives.
#include <gtest/gtest.h>

#include <fstream>
#include <setupapi.h>

#include "install_fixture.h"

namespace kelc::test {
namespace {

class InfReader : public ::testing::Test {
 protected:
  // Written in binary so that CRLF line ends and embedded NULs reach the reader as given; returns
  // the path for SetupOpenInfFileA.
  std::string write_inf(std::string_view text, std::string_view name = "test.inf") {
    const auto path = machine_.folder("inf") / std::string(name);
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // Opens with INF_STYLE_WIN4 and no class filter. error_line may be null when the caller does not
  // want the failing line.
  HINF open(std::string_view text, UINT* error_line = nullptr) {
    return SetupOpenInfFileA(write_inf(text).c_str(), nullptr, INF_STYLE_WIN4, error_line);
  }

  static std::string field(INFCONTEXT& context, DWORD index) {
    char text[256] = {};
    return SetupGetStringFieldA(&context, index, text, sizeof text, nullptr) ? text : "<none>";
  }

  ScratchMachine machine_;
};

// The sample covers a full-line comment and a trailing one, spaces around '=', %...% substitution
// from [Strings], a quoted comma and a backslash continuation. It also has a keyless line, %% and
// unknown tokens, doubled quotes, an empty value, and [models] repeating [Models] in another case.
constexpr std::string_view kSample =
    "; a comment line\r\n"
    "[Version]\r\n"
    "Signature=\"$Windows NT$\"   ; trailing comment\r\n"
    "Class = Mouse\r\n"
    "\r\n"
    "[Manufacturer]\r\n"
    "%Maker% = Models\r\n"
    "[Models]\r\n"
    "%Desc% = Install, root\\NvtRs232, \"quoted, with comma\" , \\\r\n"
    "    continued\r\n"
    "Plain line without key\r\n"
    "Percent = 100%%, %unknown%, \"say \"\"hi\"\"\"\r\n"
    "Empty =\r\n"
    "[models]\r\n"
    "Merged = yes\r\n"
    "[Strings]\r\n"
    "Maker = \"Velqor\"\r\n"
    "Desc = \"Velqor Touch; RS232\"\r\n";

TEST_F(InfReader, ReadsKeysFieldsQuotesSubstitutionsAndContinuations) {
  HINF inf = open(kSample);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE) << GetLastError();
  INFCONTEXT line;
  // Section lookup ignores case. Field 0 is the key, with %Maker% replaced from [Strings].
  ASSERT_TRUE(SetupFindFirstLineA(inf, "MANUFACTURER", nullptr, &line));
  EXPECT_EQ(field(line, 0), "Velqor");
  EXPECT_EQ(field(line, 1), "Models");

  ASSERT_TRUE(SetupFindFirstLineA(inf, "Models", nullptr, &line));
  EXPECT_EQ(field(line, 0), "Velqor Touch; RS232");
  // The continuation joins "continued" to the same line as its fourth field; field 5 does not
  // exist.
  ASSERT_EQ(SetupGetFieldCount(&line), 4u);
  EXPECT_EQ(field(line, 1), "Install");
  EXPECT_EQ(field(line, 2), "root\\NvtRs232");
  // Quotes keep the comma inside the value, and the spaces outside the quotes are trimmed.
  EXPECT_EQ(field(line, 3), "quoted, with comma");
  EXPECT_EQ(field(line, 4), "continued");
  EXPECT_EQ(field(line, 5), "<none>");

  ASSERT_TRUE(SetupFindNextLine(&line, &line));
  EXPECT_EQ(SetupGetFieldCount(&line), 1u);
  // A line without '=' has no key; its whole text, inner spaces included, is field 1.
  EXPECT_EQ(field(line, 1), "Plain line without key");

  ASSERT_TRUE(SetupFindNextLine(&line, &line));
  // %% gives a single %, an unknown %token% stays as written, and "" inside quotes gives one
  // quote.
  EXPECT_EQ(field(line, 1), "100%");
  EXPECT_EQ(field(line, 2), "%unknown%");
  EXPECT_EQ(field(line, 3), "say \"hi\"");

  ASSERT_TRUE(SetupFindNextLine(&line, &line));
  EXPECT_EQ(field(line, 0), "Empty");
  // A key with nothing after '=' has zero fields.
  EXPECT_EQ(SetupGetFieldCount(&line), 0u);

  // A section named twice is one section.
  ASSERT_TRUE(SetupFindNextLine(&line, &line));
  // The lines of [models] follow those of [Models]. Past the last line the search fails with
  // ERROR_LINE_NOT_FOUND.
  EXPECT_EQ(field(line, 0), "Merged");
  EXPECT_FALSE(SetupFindNextLine(&line, &line));
  EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);
  SetupCloseInfFile(inf);
}

TEST_F(InfReader, FindsLinesByKeyAndReportsWhatIsMissing) {
  HINF inf = open(kSample);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  INFCONTEXT line;
  // Key lookup ignores case as well.
  ASSERT_TRUE(SetupFindFirstLineA(inf, "Models", "percent", &line));
  EXPECT_EQ(field(line, 1), "100%");
  // A missing key and a missing section give different errors.
  EXPECT_FALSE(SetupFindFirstLineA(inf, "Models", "NoSuchKey", &line));
  EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);
  EXPECT_FALSE(SetupFindFirstLineA(inf, "NoSuchSection", nullptr, &line));
  EXPECT_EQ(GetLastError(), ERROR_SECTION_NOT_FOUND);
  SetupCloseInfFile(inf);
}

TEST_F(InfReader, StringFieldsFollowTheSizeProtocol) {
  HINF inf = open(kSample);
  INFCONTEXT line;
  ASSERT_TRUE(SetupFindFirstLineA(inf, "Models", nullptr, &line));
  DWORD required = 0;
  // A null buffer of size 0 succeeds and reports the length including the terminator: 13
  // characters plus 1, which is 14.
  ASSERT_TRUE(SetupGetStringFieldA(&line, 2, nullptr, 0, &required));
  EXPECT_EQ(required, sizeof("root\\NvtRs232"));
  char small[4] = {'x', 'x', 'x', 'x'};
  // A buffer that is too small fails with ERROR_INSUFFICIENT_BUFFER and leaves the buffer
  // unwritten.
  EXPECT_FALSE(SetupGetStringFieldA(&line, 2, small, sizeof small, &required));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(small[0], 'x');
  // An index past the last field is ERROR_INVALID_PARAMETER, not an empty string.
  EXPECT_FALSE(SetupGetStringFieldA(&line, 9, nullptr, 0, &required));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetupCloseInfFile(inf);
}

// Field 0 of a keyless line of several fields is empty text; the caller's
// buffer gets just the terminator.
TEST_F(InfReader, KeylessLineHasAnEmptyFieldZero) {
  // "%Maker%, Velqor" has no '=', so it is a keyless line of two fields.
  HINF inf = open("[Version]\r\nSignature=\"$Windows NT$\"\r\n[Manufacturer]\r\n%Maker%, Velqor\r\na,b\r\n[Strings]\r\nMaker=Velqor\r\n");
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  INFCONTEXT line;
  ASSERT_TRUE(SetupFindFirstLineA(inf, "Manufacturer", nullptr, &line));
  // The sentinels 99 and 'x' show that both the size and the buffer are overwritten.
  DWORD required = 99;
  char text[8] = {'x', 'x'};
  ASSERT_TRUE(SetupGetStringFieldA(&line, 0, text, sizeof text, &required));
  EXPECT_EQ(required, 1u);
  EXPECT_STREQ(text, "");
  ASSERT_TRUE(SetupFindNextLine(&line, &line));
  // The second keyless line, "a,b", also has an empty field 0, and its fields are numbered from 1.
  EXPECT_EQ(field(line, 0), "");
  EXPECT_EQ(field(line, 2), "b");
  SetupCloseInfFile(inf);
}

// Many sections, each named again later: every repeat joins its first
// section, whose lines stay in file order, and lookups find each of them.
TEST_F(InfReader, RepeatedSectionsMergeAcrossAManySectionFile) {
  // Pass 0 gives each section S<i> the line k0=<i>, and pass 1 opens it again with k1=<i>. After
  // merging, every section must hold exactly those two lines in that order.
  constexpr int kSections = 20000;
  std::string text = "[Version]\r\nSignature=\"$Windows NT$\"\r\n";
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < kSections; ++i)
      text += "[S" + std::to_string(i) + "]\r\nk" + std::to_string(pass) + "=" + std::to_string(i) + "\r\n";
  HINF inf = open(text);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  // Checks the first, second, middle and last sections; lowercase "s" names also test
  // case-insensitive lookup.
  for (const int i : {0, 1, kSections / 2, kSections - 1}) {
    INFCONTEXT line;
    const std::string name = "s" + std::to_string(i);
    ASSERT_TRUE(SetupFindFirstLineA(inf, name.c_str(), nullptr, &line)) << name;
    EXPECT_EQ(field(line, 0), "k0");
    ASSERT_TRUE(SetupFindNextLine(&line, &line));
    EXPECT_EQ(field(line, 0), "k1");
    EXPECT_EQ(field(line, 1), std::to_string(i));
    EXPECT_FALSE(SetupFindNextLine(&line, &line));
  }
  SetupCloseInfFile(inf);
}

// One malformed INF: its text, the style it is opened with, and the error and line number Windows
// reports for it.
struct BadInf {
  const char* name;
  std::string_view text;
  DWORD style;
  DWORD error;
  UINT line;
};

// Reuses InfReader for its scratch machine and write_inf.
class InfErrors : public InfReader, public ::testing::WithParamInterface<BadInf> {};

TEST_P(InfErrors, AreTheOnesWindowsGives) {
  const BadInf& bad = GetParam();
  // The sentinel 99 shows that the line is written even when the expected value is 0.
  UINT line = 99;
  HINF inf = SetupOpenInfFileA(write_inf(bad.text).c_str(), nullptr, bad.style, &line);
  EXPECT_EQ(inf, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), bad.error);
  EXPECT_EQ(line, bad.line);
}

// The error line is 0 for whole-file faults, such as a missing signature or no style. The NUL case
// uses an explicit length of 16 so the string_view keeps the embedded NUL. Each test is named
// after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, InfErrors,
    ::testing::Values(
        BadInf{"LineBeforeAnySection", "; fine\r\nkey = value\r\n[Version]\r\n", INF_STYLE_WIN4,
               ERROR_EXPECTED_SECTION_NAME, 2},
        BadInf{"UnclosedSectionName", "[Version]\r\nSignature=\"$Chicago$\"\r\n[Broken\r\n",
               INF_STYLE_WIN4, ERROR_BAD_SECTION_NAME_LINE, 3},
        BadInf{"SectionNameTooLong",
               "[Version]\r\n[aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa]\r\n",
               INF_STYLE_WIN4, ERROR_SECTION_NAME_TOO_LONG, 2},
        BadInf{"NoSignature", "[Version]\r\nClass=Mouse\r\n", INF_STYLE_WIN4, ERROR_WRONG_INF_STYLE, 0},
        BadInf{"BinaryGarbage", std::string_view("[Version]\r\nA=\0\r\n", 16), INF_STYLE_WIN4,
               ERROR_GENERAL_SYNTAX, 2},
        BadInf{"NoStyle", "[Version]\r\nSignature=\"$Chicago$\"\r\n", INF_STYLE_NONE,
               ERROR_INVALID_PARAMETER, 0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(InfReader, OpeningChecksFileStyleAndClass) {
  const std::string path =
      write_inf("[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Mouse\r\n", "classy.inf");
  // The class filter compares with the INF's Class value, so "Ports" gives ERROR_CLASS_MISMATCH.
  // "mouse" matches regardless of case.
  HINF inf = SetupOpenInfFileA(path.c_str(), "Ports", INF_STYLE_WIN4, nullptr);
  EXPECT_EQ(inf, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_MISMATCH);
  inf = SetupOpenInfFileA(path.c_str(), "mouse", INF_STYLE_WIN4, nullptr);
  EXPECT_NE(inf, INVALID_HANDLE_VALUE);
  SetupCloseInfFile(inf);

  EXPECT_EQ(SetupOpenInfFileA((machine_.root() / "nothing.inf").c_str(), nullptr, INF_STYLE_WIN4, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A bare name is one of C:\WINDOWS\inf.
  std::ofstream(kelc::host_path("C:\\WINDOWS\\inf\\oem7.inf")) << "[Version]\r\nSignature=$Chicago$\r\n";
  // A bare name is looked up in C:\WINDOWS\inf; OEM7.INF finds oem7.inf, and an unquoted signature
  // is accepted.
  inf = SetupOpenInfFileA("OEM7.INF", nullptr, INF_STYLE_WIN4, nullptr);
  EXPECT_NE(inf, INVALID_HANDLE_VALUE);
  SetupCloseInfFile(inf);
}

TEST_F(InfReader, ClassComesFromVersionAndNamesFromTheKnownAndInstalledClasses) {
  GUID guid{};
  char name[MAX_CLASS_NAME_LEN] = {};
  DWORD required = 0;
  const std::string with_guid = write_inf(
      "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Mouse\r\n"
      "ClassGUID={4D36E96F-E325-11CE-BFC1-08002BE10318}\r\n",
      "a.inf");
  // Returns the Version section's class name and its parsed ClassGUID. required is 6, which is
  // "Mouse" plus its terminator.
  ASSERT_TRUE(SetupDiGetINFClassA(with_guid.c_str(), &guid, name, sizeof name, &required));
  EXPECT_STREQ(name, "Mouse");
  EXPECT_EQ(required, 6u);
  EXPECT_EQ(guid.Data1, 0x4D36E96Fu);
  EXPECT_EQ(guid.Data4[7], 0x18);

  const std::string without_guid =
      write_inf("[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Ports\r\n", "b.inf");
  ASSERT_TRUE(SetupDiGetINFClassA(without_guid.c_str(), &guid, name, sizeof name, nullptr));
  // Without a ClassGUID line the call still succeeds; the GUID is checked only by Data1.
  EXPECT_EQ(guid.Data1, 0u);  // the null GUID: the caller looks the name up
  GUID found[2] = {};
  // Name lookup ignores case and finds the one known GUID for Ports.
  ASSERT_TRUE(SetupDiClassGuidsFromNameA("ports", found, 2, &required));
  EXPECT_EQ(required, 1u);
  EXPECT_EQ(found[0].Data1, 0x4D36E978u);

  char tiny[3] = {};
  // "Ports" needs 6 bytes, so a 3-byte buffer fails and still reports the size.
  EXPECT_FALSE(SetupDiGetINFClassA(without_guid.c_str(), &guid, tiny, sizeof tiny, &required));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(required, 6u);

  // A class installed on this machine.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                            "SYSTEM\\CurrentControlSet\\Control\\Class\\{12345678-1234-1234-1234-123456789abc}",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // 12 bytes is "TouchPanels" with its terminator; the class key's Class value makes the name
  // resolvable.
  RegSetValueExA(key, "Class", 0, REG_SZ, reinterpret_cast<const BYTE*>("TouchPanels"), 12);
  RegCloseKey(key);
  ASSERT_TRUE(SetupDiClassGuidsFromNameA("TouchPanels", found, 2, &required));
  EXPECT_EQ(required, 1u);
  EXPECT_EQ(found[0].Data1, 0x12345678u);
  // An unknown name succeeds with zero GUIDs, and a null buffer of size 0 is accepted.
  EXPECT_TRUE(SetupDiClassGuidsFromNameA("NoSuchClass", nullptr, 0, &required));
  EXPECT_EQ(required, 0u);
}

}  // namespace
}  // namespace kelc::test
