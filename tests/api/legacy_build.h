// The older builds of the library, loaded from their files and bound by
// export name as the library's callers bind it. They export the same names
// as the current build, so no test program links one of them.
#pragma once

#include <kelapi/kelapi.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelapi::test {

inline constexpr std::string_view kLegacyBuild = "libkelapi-legacy.so";
inline constexpr std::string_view kLegacyCommitBuild = "libkelapi-legacy-commit.so";

// A build's file, beside the test programs.
std::filesystem::path build_file(std::string_view file_name);

class LoadedBuild {
 public:
  // Throws std::runtime_error when the file does not load.
  explicit LoadedBuild(std::string_view file_name);
  LoadedBuild(const LoadedBuild&) = delete;
  LoadedBuild& operator=(const LoadedBuild&) = delete;
  ~LoadedBuild();

  HMODULE module() const { return module_; }
  // The export, or null; decorated names are found through the export table.
  FARPROC find(const char* name) const { return GetProcAddress(module_, name); }

  template <typename Function>
  Function* get(const char* name) const {
    const FARPROC found = find(name);
    if (found == nullptr) throw std::runtime_error(std::string("the build has no export ") + name);
    return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(found));
  }

 private:
  HMODULE module_ = nullptr;
};

// The exports the tests call, bound from one build.
struct LegacyExports {
  explicit LegacyExports(const LoadedBuild& build);

  decltype(&::GetExistControllers) GetExistControllers;
  decltype(&::GetControllerName) GetControllerName;
  decltype(&::OpenController) OpenController;
  decltype(&::CloseController) CloseController;
  decltype(&::WriteBuffer) WriteBuffer;
  decltype(&::FlushReadBuffer) FlushReadBuffer;
  decltype(&::CurrentCOMPort) CurrentCOMPort;

  decltype(&::SetReportMode) SetReportMode;
  decltype(&::GetReportMode) GetReportMode;
  decltype(&::EnableDownSound) EnableDownSound;
  decltype(&::GetDownSoundStatus) GetDownSoundStatus;
  decltype(&::EnableRightClick) EnableRightClick;
  decltype(&::GetRightClickEnabled) GetRightClickEnabled;
  decltype(&::EnableDoubleClick) EnableDoubleClick;
  decltype(&::GetDoubleClickEnabled) GetDoubleClickEnabled;
  decltype(&::GetDoubleClickSpeed) GetDoubleClickSpeed;
  decltype(&::SetManualRightClick) SetManualRightClick;
  int(WINAPI* SetManualRightEvent)(int value);  // one argument in the older build

  decltype(&::GetExistDisplays) GetExistDisplays;
  decltype(&::GetDisplayName) GetDisplayName;
  decltype(&::GetDisplayArea) GetDisplayArea;
  decltype(&::GetDisplayNumber) GetDisplayNumber;
  decltype(&::SetExpandValue) SetExpandValue;
  decltype(&::GetExpandValue) GetExpandValue;
  decltype(&::AskToSetMMFlag) AskToSetMMFlag;
  decltype(&::QueryMultiMonitorSetOK) QueryMultiMonitorSetOK;

  decltype(&::Set_Sound_Type) Set_Sound_Type;
  decltype(&::Get_Sound_Type) Get_Sound_Type;
  decltype(&::Set_BuzzerFreq) Set_BuzzerFreq;
  decltype(&::Get_BuzzerFreq) Get_BuzzerFreq;
  decltype(&::Set_BuzzerDuration) Set_BuzzerDuration;
  decltype(&::Get_BuzzerDuration) Get_BuzzerDuration;
  decltype(&::Get_Manual_RightClick_Status) Get_Manual_RightClick_Status;
  decltype(&::Set_MRightClick_App) Set_MRightClick_App;
  decltype(&::Set_Touch_Access_Timeout) Set_Touch_Access_Timeout;
  decltype(&::Touch_Access_Timeout) Touch_Access_Timeout;
  decltype(&::DownBeep) DownBeep;
  decltype(&::UpBeep) UpBeep;
  decltype(&::GetAPIVersion) GetAPIVersion;
  decltype(&::GetDriverVersion) GetDriverVersion;
};

}  // namespace kelapi::test
