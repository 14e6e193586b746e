// Comrig's failures: each reports its step and reason once and leaves no
// device behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <fstream>
#include <sstream>

#include "error_report.h"
#include "install_fixture.h"
#include "scoped_variable.h"
#include "x_server.h"
#include "setupapi_error_names.h"

namespace kelc::test {
namespace {

namespace fs = std::filesystem;

// Comrig copied into a folder of its own, with whatever the test puts beside it.
class ComrigElsewhere : public ::testing::Test {
 protected:
  // Places only the Comrig program in a fresh folder, so there is no NvtRs232.inf beside it until
  // place_inf writes one.
  void SetUp() override {
    folder_ = machine_.folder("comrig");
    fs::copy_file(program_path("Comrig"), folder_ / "Comrig");
    // The copy finds the host library and the service programs where they were built.
    ::setenv("LD_LIBRARY_PATH", program_path("").c_str(), 1);
    ::setenv("KELC_BIN_DIR", program_path("").c_str(), 1);
  }
  // Clears both variables so that later tests do not inherit this fixture's paths.
  void TearDown() override {
    ::unsetenv("LD_LIBRARY_PATH");
    ::unsetenv("KELC_BIN_DIR");
  }
  // Written in binary so the text's CRLF line ends reach the INF unchanged.
  void place_inf(std::string_view text) { std::ofstream(folder_ / "NvtRs232.inf", std::ios::binary) << text; }
  ProgramResult run() { return run_program(folder_ / "Comrig", {}); }

  ScratchMachine machine_;
  fs::path folder_;
};

TEST_F(ComrigElsewhere, WithoutItsInfReportsTheOpeningStep) {
  const ProgramResult result = run();
  EXPECT_EQ(result.exit_code, 1);
  // The message ends with the system text, including its own CRLF, followed by further newlines;
  // the whole string is compared exactly.
  EXPECT_EQ(result.err, "Comrig: Error 2 in SetupOpenInfFile: The system cannot find the file specified.\r\n\n\n");
}

// On a desktop the error is a message box the user answers, not a line on
// standard error nobody reads.
TEST_F(ComrigElsewhere, OnADesktopTheErrorIsAMessageBoxTheUserCloses) {
  const auto x = XServer::start();
  // The test is skipped rather than failed when start returns nothing.
  if (!x) GTEST_SKIP() << "needs Xvfb and xdotool";
  const ScopedVariable display("DISPLAY", x->display().c_str());
  const ScopedVariable platform("QT_QPA_PLATFORM", nullptr);
  // Comrig runs on another thread because it blocks until the box is answered.
  auto running = std::async(std::launch::async, [&] { return run(); });

  std::string box;
  // Polls xdotool up to 600 times at 100 ms intervals, about a minute, for a visible window titled
  // exactly Comrig.
  for (int i = 0; i < 600 && box.empty(); ++i) {
    box = x->xdotool("search --onlyvisible --name '^Comrig$'");
    if (box.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(box.empty()) << "no box titled Comrig";
  // Comrig must still be running 300 ms after its box appears, showing it waits on the user.
  EXPECT_EQ(running.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "Comrig waits for the box to be answered";
  x->xdotool("windowfocus --sync " + box + " key Return");
  const ProgramResult result = running.get();
  EXPECT_EQ(result.exit_code, 1);
  // With the error shown as a box, nothing goes to standard error.
  EXPECT_EQ(result.err, "");
}

TEST_F(ComrigElsewhere, AnInfWithoutManufacturersIsReportedByName) {
  place_inf("[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Mouse\r\n");
  const ProgramResult result = run();
  EXPECT_EQ(result.exit_code, 1);
  // Code E0000101 has no system text here, so the report gives its SetupAPI name. No device node
  // may be left behind.
  EXPECT_EQ(result.err, "Comrig: Error E0000101 in search for specified device: ERROR_SECTION_NOT_FOUND\n\n");
  EXPECT_TRUE(present_hardware_ids().empty());
}

TEST_F(ComrigElsewhere, AFailedDriverInstallationLeavesNoDeviceNode) {
  // The INF without the driver file it copies.
  std::ifstream shipped(program_path("NvtRs232.inf"), std::ios::binary);
  std::stringstream text;
  text << shipped.rdbuf();
  // The shipped INF is copied without the driver file it names, so installation fails at the
  // update step.
  place_inf(text.str());
  const ProgramResult result = run();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err,
            "Comrig: Error 2 in UpdateDriverForPlugAndPlayDevices: The system cannot find the file "
            "specified.\r\n\n\n");
  EXPECT_TRUE(present_hardware_ids().empty());
  // The failed update leaves neither a device node nor an INF copied into the INF folder.
  EXPECT_TRUE(inf_folder_files().empty());
}

TEST(Comrig, AWantedIdMissingFromTheModelsCreatesNothing) {
  ScratchMachine machine;
  // The second argument names a hardware ID the models do not list, so the search fails with 259
  // before anything is created.
  const ProgramResult result = run_built("Comrig", {"ignored", "root\\Other"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "Comrig: Error 259 in search for specified device: No more data is available.\r\n\n\n");
  EXPECT_TRUE(present_hardware_ids().empty());
  EXPECT_TRUE(inf_folder_files().empty());
  EXPECT_FALSE(windows_file_exists("C:\\WINDOWS\\system32\\drivers\\NvtRs232.sys"));
}

struct ReportCase {
  DWORD code;
  const char* text;
};

class ComrigReport : public ::testing::TestWithParam<ReportCase> {};

// A code with system text (87) reports that text, CRLF included. A SetupAPI code in the table
// reports its name. Any other code reports only the code, in hex for E-codes and in decimal
// otherwise.
TEST_P(ComrigReport, UsesSystemTextThenSetupApiNameThenTheBareCode) {
  EXPECT_EQ(comrig::error_report_text("UpdateDriverForPlugAndPlayDevices", GetParam().code), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ComrigReport,
    ::testing::Values(
        ReportCase{0xE000020Bu, "Error E000020B in UpdateDriverForPlugAndPlayDevices: ERROR_NO_SUCH_DEVINST\n"},
        // The current name comes before its older alias.
        ReportCase{0xE000021Au,
                   "Error E000021A in UpdateDriverForPlugAndPlayDevices: ERROR_NO_DEFAULT_DEVICE_INTERFACE\n"},
        ReportCase{0xE0001000u, "Error E0001000 in UpdateDriverForPlugAndPlayDevices: ERROR_NOT_INSTALLED\n"},
        ReportCase{0xE0000FFFu, "Error E0000FFF in UpdateDriverForPlugAndPlayDevices\n"},
        ReportCase{87, "Error 87 in UpdateDriverForPlugAndPlayDevices: The parameter is incorrect.\r\n\n"}));

// The table has 57 entries and answers nullopt for a code it lacks, such as 0xE0000103.
TEST(ComrigReportTable, HoldsTheHeadersFiftySevenNames) {
  EXPECT_EQ(comrig::setupapi_error_name_count(), 57u);
  EXPECT_EQ(comrig::setupapi_error_name(0xE0000000u), "ERROR_EXPECTED_SECTION_NAME");
  EXPECT_EQ(comrig::setupapi_error_name(0xE0000103u), std::nullopt);
}

}  // namespace
}  // namespace kelc::test
