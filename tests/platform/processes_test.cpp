// CreateProcessA: finding the program, what the child is started with, and
// waiting for it through its handle.
#include <gtest/gtest.h>
#include <kelc/host.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>

#include "../../platform/src/command_line.h"
#include "fresh_root.h"

namespace kelc::test {
namespace {

namespace fs = std::filesystem;

// ProbeProgram is built next to the test binary.
fs::path probe_program() {
  return fs::read_symlink("/proc/self/exe").parent_path() / "ProbeProgram";
}

// Splits the probe's report into lines. A missing report gives an empty list.
std::vector<std::string> report_lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ProcessesTest : public PlatformTest {
 protected:
  // Starts command_line in folder and waits for it; the exit code.
  std::optional<DWORD> run(LPCSTR application, std::string command_line, LPCSTR folder,
                           STARTUPINFOA* startup = nullptr, DWORD flags = 0) {
    PROCESS_INFORMATION info{};
    // An empty command line is passed as null; otherwise the string's own writable buffer is
    // passed, because CreateProcessA takes a mutable LPSTR. Failure returns nullopt, and on
    // success both handles are closed before returning.
    if (!CreateProcessA(application, command_line.empty() ? nullptr : command_line.data(), nullptr,
                        nullptr, FALSE, flags, nullptr, folder, startup, &info)) {
      return std::nullopt;
    }
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_TRUE(CloseHandle(info.hThread));
    EXPECT_TRUE(CloseHandle(info.hProcess));
    return code;
  }

  // Every test has its own fresh root, so one report name is enough.
  fs::path report() const { return root_.path() / "report.txt"; }
};

TEST_F(ProcessesTest, AProgramInTheWorkingFolderIsFoundInAnyCaseAndStartsThere) {
  const fs::path apps = root_.path() / "c" / "Apps";
  fs::create_directories(apps);
  // The copy has no ".exe" and different case, yet "cali_3p.exe" must find it in "C:\APPS", which
  // is the root's c/Apps folder.
  fs::copy_file(probe_program(), apps / "Cali_3p");
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWMAXIMIZED;
  // The last argument is a, three backslashes, a quote and b. An odd run of backslashes before a
  // quote gives half of them, rounded down, plus a literal quote, so the argument becomes a\"b.
  const std::string line =
      "cali_3p.exe " + report().native() + " 7 plain \"two words\" a\\\\\\\"b";
  EXPECT_EQ(run(nullptr, line, "C:\\APPS", &startup), 7u);
  // show=3 is SW_SHOWMAXIMIZED reaching the child. own_group=0 because no new process group was
  // asked for. The child is told the same machine root.
  const std::vector<std::string> expected{"cwd=" + apps.native(), "show=3", "own_group=0",
                                          "root=" + root_.path().native(), "arg=plain",
                                          "arg=two words", "arg=a\\\"b"};
  EXPECT_EQ(report_lines(report()), expected);
}

TEST_F(ProcessesTest, AProgramBesideTheRunningOneIsFoundAndTheWindowStyleIsOnlyWhatWasAsked) {
  ::setenv("KELC_SHOW_WINDOW", "0", 1);  // the caller's own style is not passed on
  // The lowercase name with an upper-case suffix is found beside the running test program, since
  // no working folder is given.
  const std::string line = "probeprogram.EXE " + report().native() + " 0";
  EXPECT_EQ(run(nullptr, line, nullptr, nullptr, CREATE_NEW_PROCESS_GROUP), 0u);
  ::unsetenv("KELC_SHOW_WINDOW");
  const auto lines = report_lines(report());
  ASSERT_GE(lines.size(), 3u);
  // Without STARTF_USESHOWWINDOW the child gets no style, even though the parent has one set.
  // CREATE_NEW_PROCESS_GROUP makes the child lead its own group.
  EXPECT_EQ(lines[1], "show=none");
  EXPECT_EQ(lines[2], "own_group=1");
}

TEST_F(ProcessesTest, AnApplicationNameWithoutACommandLineStartsThatProgram) {
  // The legacy right-button start: a path, no command line, a zeroed start-up record.
  const fs::path tools = root_.path() / "c" / "Tools";
  fs::create_directories(tools);
  fs::copy_file(probe_program(), tools / "RButton.exe");
  STARTUPINFOA startup{};
  PROCESS_INFORMATION info{};
  // "C:\tools\rbutton.exe" matches c/Tools/RButton.exe ignoring case. A start-up record with cb
  // left at zero is accepted.
  ASSERT_TRUE(CreateProcessA("C:\\tools\\rbutton.exe", nullptr, nullptr, nullptr, FALSE,
                             CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &info));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 100u);  // started without arguments: the probe's usage code
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

TEST_F(ProcessesTest, WaitingTimesOutWhileTheProcessRunsAndEndsWithIt) {
  // With --pause the probe keeps running until a signal ends it.
  std::string line = probe_program().native() + " --pause";
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &info));
  // A timeout of 0 only polls. The thread handle can also be waited on, and it times out after 20
  // ms.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(info.hThread, 20), WAIT_TIMEOUT);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);

  ASSERT_EQ(::kill(static_cast<pid_t>(info.dwProcessId), SIGTERM), 0);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  // Death by a signal is reported as 128 plus the signal number, so SIGTERM (15) gives 143.
  EXPECT_EQ(code, 128u + SIGTERM);
  EXPECT_TRUE(CloseHandle(info.hProcess));
  EXPECT_TRUE(CloseHandle(info.hThread));
  // Closed handles are gone.
  EXPECT_FALSE(CloseHandle(info.hProcess));
  // Waiting on a closed handle fails with ERROR_INVALID_HANDLE.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(ProcessesTest, WhatCannotBeStartedFailsWithTheWindowsError) {
  const fs::path data = root_.path() / "c" / "notes.txt";
  std::ofstream(data) << "not a program";
  struct Case {
    const char* why;
    LPCSTR application;
    const char* line;
    LPCSTR folder;
    DWORD error;
  };
  // A missing program gives ERROR_FILE_NOT_FOUND, and so does a line of blanks that names no
  // program. An existing file that is not a program gives ERROR_BAD_EXE_FORMAT, and a missing
  // working folder gives ERROR_DIRECTORY.
  const Case cases[] = {
      {"missing program", nullptr, "NoSuchProgram.exe", nullptr, ERROR_FILE_NOT_FOUND},
      {"not a program", "C:\\notes.txt", nullptr, nullptr, ERROR_BAD_EXE_FORMAT},
      {"missing folder", nullptr, "ProbeProgram", "C:\\Nowhere", ERROR_DIRECTORY},
      {"nothing to start", nullptr, "   ", nullptr, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.why);
    // When a case has no line, null is passed rather than the empty string's buffer.
    std::string line = test.line != nullptr ? test.line : "";
    PROCESS_INFORMATION info{};
    EXPECT_FALSE(CreateProcessA(test.application, test.line != nullptr ? line.data() : nullptr,
                                nullptr, nullptr, FALSE, 0, nullptr, test.folder, nullptr, &info));
    EXPECT_EQ(GetLastError(), test.error);
    // info starts zeroed, so this checks that a failed call fills in no process handle.
    EXPECT_EQ(info.hProcess, nullptr);
  }
}

TEST(CommandLineTest, ArgumentsSplitAsWindowsProgramsSplitThem) {
  struct Case {
    const char* line;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"", {}},
      {"prog", {"prog"}},
      {"\"C:\\Program Files\\x.exe\" a b", {"C:\\Program Files\\x.exe", "a", "b"}},
      {"C:\\dir\\prog.exe \"a b\"\tc", {"C:\\dir\\prog.exe", "a b", "c"}},
      {"p a\\\\b \"c\\\\\" d", {"p", "a\\\\b", "c\\", "d"}},
      {"p \\\"quoted\\\"", {"p", "\"quoted\""}},
      {"p \"in \"\"side\"\"\"", {"p", "in \"side\""}},
      {"p \"\"", {"p", ""}},
      {"p a\\", {"p", "a\\"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.line);
    // Worked cases: backslashes that are not followed by a quote stay literal ("a\\b"). Inside
    // quotes, two backslashes before a quote become one, and the quote closes ("c\"). A doubled
    // quote inside quotes becomes a literal quote. An empty pair of quotes is kept as an empty
    // argument, and a trailing backslash is kept.
    EXPECT_EQ(detail::split_command_line(test.line), test.arguments);
  }
}

}  // namespace
}  // namespace kelc::test
