// What the older builds' files show the world: 96 exports (the five of the
// current build's later interface are missing), no version record, and
// callers that bind a missing export fail at that call.
#include <dlfcn.h>

#include <kelapi/binding.h>
#include <kelc/export_table.h>
#include <kelc/version_record.h>

#include "fwemu/description.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "older_machine.h"

namespace kelapi::test {
namespace {

// Runs nm on the file through a shell pipe and keeps the last whitespace-separated field of each
// output line, which is the symbol name, so addresses and type letters fall away.
std::set<std::string> defined_symbols(const std::filesystem::path& file) {
  const std::string command = "nm -D --defined-only '" + file.string() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::set<std::string> names;
  // When the pipe cannot be opened the set stays empty, and the equality check that uses it then
  // fails instead of the test crashing.
  if (!pipe) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::istringstream fields(line);
    std::string last, field;
    while (fields >> field) last = field;
    // Cuts at the first '@': "GetReportMode@@V1" gives "GetReportMode", and with no '@' find
    // returns npos and substr keeps the whole name.
    names.insert(last.substr(0, last.find('@')));
  }
  return names;
}

// The plain exports of the older builds, family by family.
const std::set<std::string> kOlderPlainExports = {
    // discovery and connections
    "GetExistControllers", "GetControllerName", "OpenController", "CloseController", "DisableTouchReport",
    "GetDownEventStatus", "SetDownEventStatus",
    // raw command channel and COM port
    "WriteBuffer", "ReadBuffer", "ReadLength", "FlushReadBuffer", "IsPenUp", "CloseCOMPort", "ReopenCOMPort",
    "CurrentCOMPort", "ChangeCOMPort", "GetDriverPort", "GetDriverInterface",
    // touch behaviour
    "SetReportMode", "GetReportMode", "SetRotation", "GetRotation", "EnableDownSound", "EnableUpSound",
    "GetDownSoundStatus", "GetUpSoundStatus", "GetReportStatus", "SetRightClickTime", "GetRightClickTime",
    "EnableRightClick", "GetRightClickEnabled", "EnableDoubleClick", "GetDoubleClickEnabled", "SetDoubleClickSpeed",
    "GetDoubleClickSpeed", "SetDoubleClickArea", "GetDoubleClickArea", "SetManualRightClick", "SetManualRightEvent",
    // calibration and base point
    "SetCalPoint", "CalCurrentPointReady", "SetLinearityPoint", "GetLinearityData", "StoreCalibrationData",
    "SetCalibrationPoint", "GetCalibrationData", "SaveCalibrationData", "GetBasePoint", "SetBasePoint",
    // displays and multi-monitor
    "GetExistDisplays", "GetDisplayName", "GetDisplayArea", "GetDisplayNumber", "GetMultiMonitorNumber",
    "GetMultiMonitorLayout", "AskToSetMMFlag", "QueryMultiMonitorSetOK", "SetMMInNewFormat", "SetMMPartion",
    "SetExpandValue", "GetExpandValue", "PartitionDisplay", "GetPartition_Mode", "GetPartition_Parts",
    "GetPartitioned_Display", "SetDisplayChange", "GetDisplayChange",
    // controller tuning parameters
    "GetMeasureTime", "SetMeasureTime", "GetInfocus", "SetInfocus", "GetMeasureDelay", "SetMeasureDelay",
    "GetOutfocus", "SetOutfocus", "GetTouchSensitivity", "SetTouchSensitivity", "GetNoiseLevel", "SetNoiseLevel",
    "GetAccLevel", "SetAccLevel",
    // application settings, sounds and versions
    "Set_Sound_Type", "Get_Sound_Type", "Set_BuzzerFreq", "Get_BuzzerFreq", "Set_BuzzerDuration",
    "Get_BuzzerDuration", "Get_Manual_RightClick_Status", "Set_MRightClick_App", "Set_Touch_Access_Timeout",
    "Touch_Access_Timeout", "DownBeep", "UpBeep", "GetAPIVersion", "GetDriverVersion"};

// Each name must fail to resolve in both older builds; two functions are listed in both their
// decorated and plain spellings so that neither form turns up.
const std::vector<const char*> kMissingExports = {"?GetUSBControllerName@@YGHEPADE@Z",
                                                  "?Set_Manual_RightClick_Status@@YGHH@Z",
                                                  "GetUSBControllerName",
                                                  "Set_Manual_RightClick_Status",
                                                  "Get_AutoWake",
                                                  "Get_TimeOut",
                                                  "PlayBeepSound"};

// The parameter is a build's file name, handed to build_file and LoadedBuild.
class OlderSurface : public ::testing::TestWithParam<std::string_view> {};

// Checks the surface twice: nm's dynamic symbols must equal the plain exports plus
// kelc_export_table, and the decorated export must be reachable only through that table.
TEST_P(OlderSurface, Has96ExportsWithoutTheLaterInterfaceOnes) {
  std::set<std::string> expected = kOlderPlainExports;
  expected.insert("kelc_export_table");
  EXPECT_EQ(defined_symbols(build_file(GetParam())), expected);

  const LoadedBuild build(GetParam());
  const auto* first = static_cast<const KelcExport*>(dlsym(build.module(), KELC_EXPORT_TABLE_SYMBOL));
  ASSERT_NE(first, nullptr);
  std::set<std::string> table;
  // The table ends at the first entry whose name is null.
  for (const KelcExport* entry = first; entry->name != nullptr; ++entry) table.insert(entry->name);
  EXPECT_EQ(table, std::set<std::string>{"?SetUpEventHandle@@YGEPAX0@Z"});
  // The 95 plain names plus the one table entry give 96; kelc_export_table is how that entry is
  // reached and does not count as an export.
  EXPECT_EQ(kOlderPlainExports.size() + table.size(), 96u);
  // find resolves the decorated name even though nm does not list it, because LoadedBuild::find
  // also searches the export table.
  EXPECT_NE(build.find("?SetUpEventHandle@@YGEPAX0@Z"), nullptr);
  for (const char* name : kMissingExports) EXPECT_EQ(build.find(name), nullptr) << name;
}

// An older build has no version record, so the size query returns 0, while the current library's
// file gives a nonzero size; the library still reports a version string from its own code.
TEST_P(OlderSurface, CarriesNoVersionRecord) {
  DWORD ignored = 0;
  EXPECT_EQ(GetFileVersionInfoSizeA(build_file(GetParam()).c_str(), &ignored), 0u);
  EXPECT_NE(GetFileVersionInfoSizeA(build_file("libkelapi.so").c_str(), &ignored), 0u);
  const LoadedBuild build(GetParam());
  std::array<char, 16> text{};
  // decltype of a function name is already a function type, so here get needs no remove_pointer.
  EXPECT_EQ(build.get<decltype(::GetAPIVersion)>("GetAPIVersion")(0, text.data(), 15), 1);
  EXPECT_STREQ(text.data(), "3.2.2.3");
}

// The name generator maps every parameter other than kLegacyBuild to "legacy_commit".
INSTANTIATE_TEST_SUITE_P(OlderBuilds, OlderSurface, ::testing::Values(kLegacyBuild, kLegacyCommitBuild),
                         [](const auto& test) {
                           return test.param == kLegacyBuild ? std::string("legacy") : std::string("legacy_commit");
                         });

// Points the binding layer at the older build's file and collects every message it reports.
class OlderBinding : public OlderMachineTest {
 protected:
  void SetUp() override {
    // Unloading first stops a library bound in an earlier test from being reused instead of the
    // older file.
    binding::unload();
    binding::set_library_name(build_file(kLegacyBuild).string());
    binding::set_reporter([this](std::string_view message) { messages.emplace_back(message); });
  }
  // Unloads and restores the default library name and an empty reporter, so later tests bind the
  // usual library again; the base TearDown runs last.
  void TearDown() override {
    binding::unload();
    binding::set_library_name("kelapi");
    binding::set_reporter({});
    OlderMachineTest::TearDown();
  }

  std::vector<std::string> messages;
};

// Each call to a missing export returns 0 while present exports keep working in the same process.
TEST_F(OlderBinding, CallersOfTheMissingExportsFailAtThatCall) {
  EXPECT_EQ(bound::GetExistControllers(), 2);
  std::array<char, 20> name{};
  EXPECT_EQ(bound::GetControllerName(1, name.data(), 19), 1);
  EXPECT_STREQ(name.data(), "USB_DEVICE0");
  EXPECT_EQ(bound::GetUSBControllerName(1, name.data(), 19), 0);
  EXPECT_EQ(bound::Set_Manual_RightClick_Status(1), 0);
  EXPECT_EQ(bound::Get_AutoWake(), 0);
  EXPECT_EQ(bound::Get_TimeOut(), 0);
  EXPECT_EQ(bound::PlayBeepSound(1000, 100), 0);
  // The second PlayBeepSound call adds no message, so one report per missing export is expected,
  // in the order each was first called.
  EXPECT_EQ(bound::PlayBeepSound(1000, 100), 0);
  const int handle = bound::OpenController("USB_DEVICE0");
  EXPECT_EQ(bound::SetReportMode(handle, 3), 1);
  EXPECT_EQ(bound::GetReportMode(handle), 3);
  EXPECT_EQ(bound::CloseController(handle), 1);
  // Builds the expected message; the first two names show that the binding looks up those two
  // functions by their decorated names.
  const auto missing = [](const char* export_name) {
    return std::string("kelapi: the Touch API library has no export \"") + export_name + "\"; calls to it fail";
  };
  EXPECT_EQ(messages, (std::vector<std::string>{missing("?GetUSBControllerName@@YGHEPADE@Z"),
                                                missing("?Set_Manual_RightClick_Status@@YGHH@Z"),
                                                missing("Get_AutoWake"), missing("Get_TimeOut"),
                                                missing("PlayBeepSound")}));
}

using OlderDiscovery = OlderMachineTest;

// The debug log is cleared first, so only discovery and the name lookups can write to it; the
// controllers come back as USB first, then RS232.
TEST_F(OlderDiscovery, DiscoveryLeavesNoTraces) {
  machine.clear_debug_log();
  EXPECT_EQ(api.GetExistControllers(), 2);
  std::array<char, 20> name{};
  EXPECT_EQ(api.GetControllerName(1, name.data(), 19), 1);
  EXPECT_STREQ(name.data(), "USB_DEVICE0");
  EXPECT_EQ(api.GetControllerName(2, name.data(), 19), 1);
  EXPECT_STREQ(name.data(), "RS232_DEVICE0");
  EXPECT_EQ(machine.debug_log(), "");
}

// The 32-bit and 64-bit driver files get different versions; for both buffer lengths, 60 and 50,
// the answer is the version written to NVTUSB.sys.
TEST_F(OlderDiscovery, DriverVersionAlwaysComesFromThe32BitFile) {
  const auto drivers = machine.root() / "c" / "WINDOWS" / "system32" / "drivers";
  ASSERT_TRUE(kelc::write_version_file(drivers / "NVTUSB.sys", 1, 0, 0, 12));
  ASSERT_TRUE(kelc::write_version_file(drivers / "NVTUSB64.sys", 2, 1, 0, 7));
  for (const BYTE length : {BYTE{60}, BYTE{50}}) {
    std::array<char, 64> text{};
    EXPECT_EQ(api.GetDriverVersion(usb, text.data(), length), 1) << int{length};
    EXPECT_STREQ(text.data(), "1.0.0.12") << int{length};
  }
}

// Parses the shipped description to check its flags, then runs a machine from the same text
// against the older build.
TEST(OlderInterfaceDescription, TheShippedMachineRunsTheOlderManagersAndTheService) {
  std::ifstream in(std::filesystem::path(KELC_SOURCE_DIR) / "docs" / "machines" / "older-interface.json");
  std::stringstream text;
  text << in.rdbuf();
  const fwemu::MachineDescription description = fwemu::parse_description(text.str());
  EXPECT_TRUE(description.older_numbering);
  EXPECT_EQ(description.companion, fwemu::Companion::Service);

  kelc::test::TestMachine machine(text.str());
  const LoadedBuild build(kLegacyBuild);
  const LegacyExports api(build);
  EXPECT_EQ(api.GetExistControllers(), 2);
  const int handle = api.OpenController("USB_DEVICE0");
  EXPECT_EQ(api.EnableDoubleClick(handle, 1), 1);
  EXPECT_EQ(api.GetDoubleClickEnabled(handle), 1);
  EXPECT_EQ(api.CloseController(handle), 1);
  EXPECT_EQ(api.Set_BuzzerFreq(1200), 1);
  // After these calls the companion's log must hold exactly this one line.
  EXPECT_EQ(run_log(machine, "companion.log"), std::vector<std::string>{"control 224"});
}

}  // namespace
}  // namespace kelapi::test
