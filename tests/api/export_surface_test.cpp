// What the library file shows the world: exactly the documented exports and
// the export table, with the decorated names found through the host.
#include <dlfcn.h>

#include <kelc/export_table.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "api_test_support.h"

namespace kelapi::test {
namespace {

std::string library_file() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OpenController), &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

std::set<std::string> dynamic_symbols(const std::string& options) {
  const std::string command = "nm -D " + options + " '" + library_file() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::set<std::string> names;
  if (!pipe) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::istringstream fields(line);
    std::string last, field;
    while (fields >> field) last = field;
    names.insert(last.substr(0, last.find('@')));
  }
  return names;
}

// Every plain export, family by family.
const std::set<std::string> kPlainExports = {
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
    "Get_BuzzerDuration", "Get_AutoWake", "Get_TimeOut", "Get_Manual_RightClick_Status", "Set_MRightClick_App",
    "Set_Touch_Access_Timeout", "Touch_Access_Timeout", "PlayBeepSound", "DownBeep", "UpBeep", "GetAPIVersion",
    "GetDriverVersion"};

const std::set<std::string> kDecoratedExports = {"?GetUSBControllerName@@YGHEPADE@Z",
                                                 "?SetUpEventHandle@@YGEPAX0@Z",
                                                 "?Set_Manual_RightClick_Status@@YGHH@Z"};

TEST(ExportSurface, OnlyTheDocumentedNamesAreExported) {
  std::set<std::string> expected = kPlainExports;
  expected.insert("kelc_export_table");
  ASSERT_FALSE(library_file().empty());
  EXPECT_EQ(dynamic_symbols("--defined-only"), expected);
}

TEST(ExportSurface, TheLibraryHas101Exports) {
  // Looked up at run time: a link-time reference would give this program a
  // copy of the table, and the host would no longer find the library's own.
  HMODULE module = LoadLibraryA("kelapi");
  ASSERT_NE(module, nullptr);
  const auto* first = static_cast<const KelcExport*>(dlsym(module, KELC_EXPORT_TABLE_SYMBOL));
  ASSERT_NE(first, nullptr);
  std::set<std::string> table;
  for (const KelcExport* entry = first; entry->name != nullptr; ++entry) {
    EXPECT_NE(entry->function, nullptr) << entry->name;
    table.insert(entry->name);
  }
  EXPECT_EQ(table, kDecoratedExports);
  EXPECT_EQ(kPlainExports.size() + table.size(), 101u);
  for (const std::string& name : kPlainExports) EXPECT_NE(GetProcAddress(module, name.c_str()), nullptr) << name;
  FreeLibrary(module);
}

TEST(ExportSurface, DecoratedExportsAreFoundOnlyByTheirDecoratedNames) {
  HMODULE module = LoadLibraryA("kelapi");
  ASSERT_NE(module, nullptr);
  EXPECT_NE(GetProcAddress(module, "?GetUSBControllerName@@YGHEPADE@Z"), nullptr);
  EXPECT_NE(GetProcAddress(module, "?SetUpEventHandle@@YGEPAX0@Z"), nullptr);
  EXPECT_NE(GetProcAddress(module, "?Set_Manual_RightClick_Status@@YGHH@Z"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "GetUSBControllerName"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "SetUpEventHandle"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "Set_Manual_RightClick_Status"), nullptr);
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "GetUSBControllerName"), nullptr);
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "Set_Manual_RightClick_Status"), nullptr);
  EXPECT_NE(GetProcAddress(module, "OpenController"), nullptr);
  FreeLibrary(module);
}

TEST(ExportSurface, TheLibraryUsesNoCAllocator) {
  // Its one heap buffer (a write's) comes from operator new, which the heap
  // test counts; a C allocator would slip past it.
  const std::set<std::string> imported = dynamic_symbols("--undefined-only");
  ASSERT_FALSE(imported.empty());
  for (const char* allocator : {"malloc", "calloc", "realloc", "strdup", "strndup", "free"})
    EXPECT_EQ(imported.count(allocator), 0u) << allocator;
}

}  // namespace
}  // namespace kelapi::test
