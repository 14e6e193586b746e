/*
 * Loads an older library build from its file beside the test programs and binds, by export name,
 * every function the tests call into one struct of function pointers. A LoadedBuild owns the
 * module handle for its whole life, so a LegacyExports built from it is usable only while that
 * LoadedBuild lives; fixtures therefore declare the build before the exports.
 */
#include "legacy_build.h"

#include "run_program.h"

namespace kelapi::test {

std::filesystem::path build_file(std::string_view file_name) { return kelc::test::program_path(file_name); }

// A null handle throws right away, so an existing LoadedBuild always holds a loaded module; the
// path is rebuilt only to name the file in the message.
LoadedBuild::LoadedBuild(std::string_view file_name) : module_(LoadLibraryA(build_file(file_name).c_str())) {
  if (module_ == nullptr) throw std::runtime_error("cannot load " + build_file(file_name).string());
}

// Once the library is freed, every pointer bound from it dangles.
LoadedBuild::~LoadedBuild() { FreeLibrary(module_); }

// decltype(name) is the member's pointer type, so for SetReportMode remove_pointer_t yields the
// function type that get returns a pointer to, and #name turns it into the lookup string
// "SetReportMode".
#define KELAPI_BIND_EXPORT(name) name(build.get<std::remove_pointer_t<decltype(name)>>(#name))

// Any export missing from the build makes get throw, so no LegacyExports is ever constructed with
// a null member.
LegacyExports::LegacyExports(const LoadedBuild& build)
    : KELAPI_BIND_EXPORT(GetExistControllers),
      KELAPI_BIND_EXPORT(GetControllerName),
      KELAPI_BIND_EXPORT(OpenController),
      KELAPI_BIND_EXPORT(CloseController),
      KELAPI_BIND_EXPORT(WriteBuffer),
      KELAPI_BIND_EXPORT(FlushReadBuffer),
      KELAPI_BIND_EXPORT(CurrentCOMPort),
      KELAPI_BIND_EXPORT(SetReportMode),
      KELAPI_BIND_EXPORT(GetReportMode),
      KELAPI_BIND_EXPORT(EnableDownSound),
      KELAPI_BIND_EXPORT(GetDownSoundStatus),
      KELAPI_BIND_EXPORT(EnableRightClick),
      KELAPI_BIND_EXPORT(GetRightClickEnabled),
      KELAPI_BIND_EXPORT(EnableDoubleClick),
      KELAPI_BIND_EXPORT(GetDoubleClickEnabled),
      KELAPI_BIND_EXPORT(GetDoubleClickSpeed),
      KELAPI_BIND_EXPORT(SetManualRightClick),
      KELAPI_BIND_EXPORT(SetManualRightEvent),
      KELAPI_BIND_EXPORT(GetExistDisplays),
      KELAPI_BIND_EXPORT(GetDisplayName),
      KELAPI_BIND_EXPORT(GetDisplayArea),
      KELAPI_BIND_EXPORT(GetDisplayNumber),
      KELAPI_BIND_EXPORT(SetExpandValue),
      KELAPI_BIND_EXPORT(GetExpandValue),
      KELAPI_BIND_EXPORT(AskToSetMMFlag),
      KELAPI_BIND_EXPORT(QueryMultiMonitorSetOK),
      KELAPI_BIND_EXPORT(Set_Sound_Type),
      KELAPI_BIND_EXPORT(Get_Sound_Type),
      KELAPI_BIND_EXPORT(Set_BuzzerFreq),
      KELAPI_BIND_EXPORT(Get_BuzzerFreq),
      KELAPI_BIND_EXPORT(Set_BuzzerDuration),
      KELAPI_BIND_EXPORT(Get_BuzzerDuration),
      KELAPI_BIND_EXPORT(Get_Manual_RightClick_Status),
      KELAPI_BIND_EXPORT(Set_MRightClick_App),
      KELAPI_BIND_EXPORT(Set_Touch_Access_Timeout),
      KELAPI_BIND_EXPORT(Touch_Access_Timeout),
      KELAPI_BIND_EXPORT(DownBeep),
      KELAPI_BIND_EXPORT(UpBeep),
      KELAPI_BIND_EXPORT(GetAPIVersion),
      KELAPI_BIND_EXPORT(GetDriverVersion) {}

#undef KELAPI_BIND_EXPORT

}  // namespace kelapi::test
