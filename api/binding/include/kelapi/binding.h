// Calling the Touch API library as its callers do: the library is loaded by
// name ("kelapi") on the first call, and each export is bound by its
// exported name at its own first call. A missing library or export makes
// that call return the export's failure value and is reported once through
// the installed reporter (default: standard error) — never a crash.
//
// Call kelapi::bound::OpenController("USB_DEVICE0") as you would the export.
// Adding an export is one line in the table at the end of this file.
//
// The programs call the library from their one window thread; the binding
// state is not meant for several threads at once.
#pragma once

#include <kelapi/kelapi.h>

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace kelapi::binding {

using Reporter = std::function<void(std::string_view message)>;

// Installs the reporter of binding failures; an empty one restores the default.
void set_reporter(Reporter reporter);

// Lets go of the loaded library: the next call loads and binds afresh, and
// each failure is reported once again.
void unload();

// The library to load: "kelapi" unless changed, or a path to a library file
// (another build of it). Takes effect at the next load, so call unload()
// first when a library is already bound.
void set_library_name(std::string name);

namespace detail {

// The export's address, loading the library if needed; null when the library
// or the export is missing (reported once for each until unload).
FARPROC resolve(const char* symbol, bool& reported);
// Changes whenever unload() drops what was bound.
unsigned generation();

}  // namespace detail

template <typename Function>
class BoundExport;

template <typename Result, typename... Args>
class BoundExport<Result(Args...)> {
 public:
  constexpr BoundExport(const char* symbol, Result failure) : symbol_(symbol), failure_(failure) {}
  BoundExport(const BoundExport&) = delete;
  BoundExport& operator=(const BoundExport&) = delete;

  Result operator()(Args... args) {
    const Pointer function = bind();
    return function != nullptr ? function(args...) : failure_;
  }

  const char* symbol() const { return symbol_; }

 private:
  using Pointer = Result (*)(Args...);

  Pointer bind() {
    const unsigned current = detail::generation();
    if (generation_ != current) {
      function_ = nullptr;
      reported_ = false;
      generation_ = current;
    }
    if (function_ == nullptr)
      function_ = reinterpret_cast<Pointer>(  // through void(*)(): any function pointer
          reinterpret_cast<void (*)()>(detail::resolve(symbol_, reported_)));
    return function_;
  }

  const char* symbol_;
  Result failure_;
  Pointer function_ = nullptr;
  unsigned generation_ = 0;
  bool reported_ = false;
};

}  // namespace kelapi::binding

// clang-format off
#define KELAPI_BIND(name, failure) \
  inline constinit ::kelapi::binding::BoundExport<decltype(::name)> name{#name, failure}
#define KELAPI_BIND_DECORATED(name, pointer_type, exported_as, failure) \
  inline constinit ::kelapi::binding::BoundExport<std::remove_pointer_t<pointer_type>> name{exported_as, failure}
// clang-format on

namespace kelapi::bound {

// Discovery and connections.
KELAPI_BIND(GetExistControllers, 0);
KELAPI_BIND(GetControllerName, 0);
KELAPI_BIND_DECORATED(GetUSBControllerName, KelapiGetUSBControllerName,
                      KELAPI_GET_USB_CONTROLLER_NAME_EXPORT, 0);
KELAPI_BIND(OpenController, -1);
KELAPI_BIND(CloseController, 0);
KELAPI_BIND(DisableTouchReport, 0);
KELAPI_BIND_DECORATED(SetUpEventHandle, KelapiSetUpEventHandle, KELAPI_SET_UP_EVENT_HANDLE_EXPORT, 0);
KELAPI_BIND(GetDownEventStatus, 0);
KELAPI_BIND(SetDownEventStatus, 0);

// Raw command channel and COM port.
KELAPI_BIND(WriteBuffer, 0);
KELAPI_BIND(ReadBuffer, 0);
KELAPI_BIND(ReadLength, 0u);
KELAPI_BIND(FlushReadBuffer, 0);
KELAPI_BIND(IsPenUp, 0);
KELAPI_BIND(CloseCOMPort, 0);
KELAPI_BIND(ReopenCOMPort, 0);
KELAPI_BIND(CurrentCOMPort, 0);
KELAPI_BIND(ChangeCOMPort, 0);
KELAPI_BIND(GetDriverPort, 0);
KELAPI_BIND(GetDriverInterface, 0);

// Touch behaviour.
KELAPI_BIND(SetReportMode, 0);
KELAPI_BIND(GetReportMode, 0);
KELAPI_BIND(SetRotation, 0);
KELAPI_BIND(GetRotation, 0);
KELAPI_BIND(EnableDownSound, 0);
KELAPI_BIND(EnableUpSound, 0);
KELAPI_BIND(GetDownSoundStatus, 0);
KELAPI_BIND(GetUpSoundStatus, 0);
KELAPI_BIND(GetReportStatus, 0);
KELAPI_BIND(SetRightClickTime, 0);
KELAPI_BIND(GetRightClickTime, 0);
KELAPI_BIND(EnableRightClick, 0);
KELAPI_BIND(GetRightClickEnabled, 0);
KELAPI_BIND(EnableDoubleClick, 0);
KELAPI_BIND(GetDoubleClickEnabled, 0);
KELAPI_BIND(SetDoubleClickSpeed, 0);
KELAPI_BIND(GetDoubleClickSpeed, 0);
KELAPI_BIND(SetDoubleClickArea, 0);
KELAPI_BIND(GetDoubleClickArea, 0);
KELAPI_BIND(SetManualRightClick, 0);
KELAPI_BIND(SetManualRightEvent, 0);

// Calibration and base point.
KELAPI_BIND(SetCalPoint, 0);
KELAPI_BIND(CalCurrentPointReady, 0);
KELAPI_BIND(SetLinearityPoint, 0);
KELAPI_BIND(GetLinearityData, 0);
KELAPI_BIND(StoreCalibrationData, 0);
KELAPI_BIND(SetCalibrationPoint, 0);
KELAPI_BIND(GetCalibrationData, 0);
KELAPI_BIND(SaveCalibrationData, 0);
KELAPI_BIND(GetBasePoint, 0);
KELAPI_BIND(SetBasePoint, 0);

// Displays and multi-monitor.
KELAPI_BIND(GetExistDisplays, 0);
KELAPI_BIND(GetDisplayName, 0);
KELAPI_BIND(GetDisplayArea, 0);
KELAPI_BIND(GetDisplayNumber, 0);
KELAPI_BIND(GetMultiMonitorNumber, 0);
KELAPI_BIND(GetMultiMonitorLayout, 0);
KELAPI_BIND(AskToSetMMFlag, 0);
KELAPI_BIND(QueryMultiMonitorSetOK, 0xFF);
KELAPI_BIND(SetMMInNewFormat, 0);
KELAPI_BIND(SetMMPartion, 0);
KELAPI_BIND(SetExpandValue, 0);
KELAPI_BIND(GetExpandValue, 0);
KELAPI_BIND(PartitionDisplay, 0);
KELAPI_BIND(GetPartition_Mode, 0);
KELAPI_BIND(GetPartition_Parts, 0);
KELAPI_BIND(GetPartitioned_Display, 0);
KELAPI_BIND(SetDisplayChange, 0);
KELAPI_BIND(GetDisplayChange, 0);

// Controller tuning parameters, each getter with its failure value.
KELAPI_BIND(GetMeasureTime, 0);
KELAPI_BIND(SetMeasureTime, 0);
KELAPI_BIND(GetInfocus, 0);
KELAPI_BIND(SetInfocus, 0);
KELAPI_BIND(GetMeasureDelay, 0);
KELAPI_BIND(SetMeasureDelay, 0);
KELAPI_BIND(GetOutfocus, 0);
KELAPI_BIND(SetOutfocus, 0);
KELAPI_BIND(GetTouchSensitivity, 255);
KELAPI_BIND(SetTouchSensitivity, 0);
KELAPI_BIND(GetNoiseLevel, 255);
KELAPI_BIND(SetNoiseLevel, 0);
KELAPI_BIND(GetAccLevel, -1);
KELAPI_BIND(SetAccLevel, 0);

// Application settings, sounds and versions.
KELAPI_BIND(Set_Sound_Type, 0);
KELAPI_BIND(Get_Sound_Type, 1);
KELAPI_BIND(Set_BuzzerFreq, 0);
KELAPI_BIND(Get_BuzzerFreq, 0);
KELAPI_BIND(Set_BuzzerDuration, 0);
KELAPI_BIND(Get_BuzzerDuration, 0);
KELAPI_BIND(Get_AutoWake, 0);
KELAPI_BIND(Get_TimeOut, 0);
KELAPI_BIND(Get_Manual_RightClick_Status, 0);
KELAPI_BIND(Set_MRightClick_App, 0);
KELAPI_BIND_DECORATED(Set_Manual_RightClick_Status, KelapiSetManualRightClickStatus,
                      KELAPI_SET_MANUAL_RIGHT_CLICK_STATUS_EXPORT, 0);
KELAPI_BIND(Set_Touch_Access_Timeout, 0);
KELAPI_BIND(Touch_Access_Timeout, 0);
KELAPI_BIND(PlayBeepSound, 0);
KELAPI_BIND(DownBeep, 0);
KELAPI_BIND(UpBeep, 0);
KELAPI_BIND(GetAPIVersion, 0);
KELAPI_BIND(GetDriverVersion, 0);

}  // namespace kelapi::bound
