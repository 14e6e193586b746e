// The driver request interface of the two touch device managers: one table of
// every request with its function number in the current and in the older
// manager interface. The library, the managers and the driver remover all
// take their codes from here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelapi {

// Enumerator order is the row order of kRequests: info() indexes the table by the enumerator's
// value. A new request needs an enumerator and a row at the same position, and table_follows_enum
// rejects a mismatch at compile time.
enum class Request : uint8_t {
  SetRotation,
  DisableTouchReport,
  SetUpEvent,
  GetRotation,
  EnableUpSound,
  EnableDownSound,
  GetReportStatus,
  ChangeComPort,
  ReleaseComPort,
  Write,
  Read,
  ReadLength,
  FlushRead,
  SetReportMode,
  GetCalPoint,
  SetCalPoint,
  IsPenUp,
  ReopenComPort,
  GetSoundStatus,
  GetReportMode,
  EnableRightClick,
  GetRightClick,
  EnableDoubleClick,  // older interface only
  GetDoubleClick,     // older interface only
  GetComPort,
  SetMmPartition,
  QueryMmSet,
  SetDisplayArea,
  SetCalibrationPoint,
  GetCalibrationData,
  SaveCalibrationData,
  SetManualRightClick,
  SetManualRightEvent,
  SetBasePoint,
  GetBasePoint,
  SetExpandValue,
  GetExpandValue,
  AskMmFlag,
  GetSoundType,
  SetSoundType,
  GetManualRightClick,
  GetBuzzerFreq,
  SetBuzzerFreq,
  GetBuzzerDuration,
  SetBuzzerDuration,
  GetAutoWake,
  GetTimeout,
  SetManualRightClickApp,
  Beep,
};

enum class Numbering : uint8_t { Current, Older };

struct RequestInfo {
  Request request;
  std::string_view name;
  // code_of and request_of skip negative numbers, so -1 never becomes a control code.
  int16_t current_fn;  // -1: absent from the current interface
  int16_t older_fn;    // -1: absent from the older interface
};

// The size must grow with each new row. A size raised without a row leaves a value-initialized row
// whose request is SetRotation (0), which fails table_follows_enum. From GetSoundStatus on, the
// two numberings drift apart, e.g. GetReportMode is 0x17 now and 0x19 in the older interface.
inline constexpr std::array<RequestInfo, 49> kRequests{{
    {Request::SetRotation, "REQ_SET_ROTATION", 0x03, 0x03},
    {Request::DisableTouchReport, "REQ_DISABLE_TOUCH_REPORT", 0x04, 0x04},
    {Request::SetUpEvent, "REQ_SET_UP_EVENT", 0x06, 0x06},
    {Request::GetRotation, "REQ_GET_ROTATION", 0x07, 0x07},
    {Request::EnableUpSound, "REQ_ENABLE_UP_SOUND", 0x08, 0x08},
    {Request::EnableDownSound, "REQ_ENABLE_DOWN_SOUND", 0x09, 0x09},
    {Request::GetReportStatus, "REQ_GET_REPORT_STATUS", 0x0A, 0x0A},
    {Request::ChangeComPort, "REQ_CHANGE_COM_PORT", 0x0B, 0x0B},
    {Request::ReleaseComPort, "REQ_RELEASE_COM_PORT", 0x0C, 0x0C},
    {Request::Write, "REQ_WRITE", 0x0D, 0x0D},
    {Request::Read, "REQ_READ", 0x0E, 0x0E},
    {Request::ReadLength, "REQ_READ_LENGTH", 0x0F, 0x0F},
    {Request::FlushRead, "REQ_FLUSH_READ", 0x10, 0x10},
    {Request::SetReportMode, "REQ_SET_REPORT_MODE", 0x11, 0x11},
    {Request::GetCalPoint, "REQ_GET_CAL_POINT", 0x12, 0x12},
    {Request::SetCalPoint, "REQ_SET_CAL_POINT", 0x13, 0x13},
    {Request::IsPenUp, "REQ_IS_PEN_UP", 0x14, 0x14},
    {Request::ReopenComPort, "REQ_REOPEN_COM_PORT", 0x15, 0x15},
    {Request::GetSoundStatus, "REQ_GET_SOUND_STATUS", 0x16, 0x17},
    {Request::GetReportMode, "REQ_GET_REPORT_MODE", 0x17, 0x19},
    {Request::EnableRightClick, "REQ_ENABLE_RIGHT_CLICK", 0x19, 0x1B},
    {Request::GetRightClick, "REQ_GET_RIGHT_CLICK", 0x1A, 0x1C},
    {Request::EnableDoubleClick, "REQ_ENABLE_DOUBLE_CLICK", -1, 0x1D},
    {Request::GetDoubleClick, "REQ_GET_DOUBLE_CLICK", -1, 0x1E},
    {Request::GetComPort, "REQ_GET_COM_PORT", 0x1B, 0x1F},
    {Request::SetMmPartition, "REQ_SET_MM_PARTITION", 0x1D, 0x22},
    {Request::QueryMmSet, "REQ_QUERY_MM_SET", 0x1E, 0x23},
    {Request::SetDisplayArea, "REQ_SET_DISPLAY_AREA", 0x1F, 0x24},
    {Request::SetCalibrationPoint, "REQ_SET_CALIBRATION_POINT", 0x20, 0x25},
    {Request::GetCalibrationData, "REQ_GET_CALIBRATION_DATA", 0x21, 0x26},
    {Request::SaveCalibrationData, "REQ_SAVE_CALIBRATION_DATA", 0x22, 0x27},
    {Request::SetManualRightClick, "REQ_SET_MANUAL_RIGHT_CLICK", 0x23, 0x28},
    {Request::SetManualRightEvent, "REQ_SET_MANUAL_RIGHT_EVENT", 0x24, 0x29},
    {Request::SetBasePoint, "REQ_SET_BASE_POINT", 0x25, 0x2A},
    {Request::GetBasePoint, "REQ_GET_BASE_POINT", 0x26, 0x2B},
    {Request::SetExpandValue, "REQ_SET_EXPAND_VALUE", 0x2B, 0x31},
    {Request::GetExpandValue, "REQ_GET_EXPAND_VALUE", 0x2C, 0x32},
    {Request::AskMmFlag, "REQ_ASK_MM_FLAG", 0x2D, 0x33},
    {Request::GetSoundType, "REQ_GET_SOUND_TYPE", 0x2F, -1},
    {Request::SetSoundType, "REQ_SET_SOUND_TYPE", 0x30, -1},
    {Request::GetManualRightClick, "REQ_GET_MANUAL_RIGHT_CLICK", 0x31, -1},
    {Request::GetBuzzerFreq, "REQ_GET_BUZZER_FREQ", 0x32, -1},
    {Request::SetBuzzerFreq, "REQ_SET_BUZZER_FREQ", 0x33, -1},
    {Request::GetBuzzerDuration, "REQ_GET_BUZZER_DURATION", 0x34, -1},
    {Request::SetBuzzerDuration, "REQ_SET_BUZZER_DURATION", 0x35, -1},
    {Request::GetAutoWake, "REQ_GET_AUTO_WAKE", 0x36, -1},
    {Request::GetTimeout, "REQ_GET_TIMEOUT", 0x37, -1},
    {Request::SetManualRightClickApp, "REQ_SET_MANUAL_RIGHT_CLICK_APP", 0x38, -1},
    {Request::Beep, "REQ_BEEP", 0x3B, -1},
}};

// Base 0x00220000 is the device type 0x22 shifted left 16; method and access are both 0, so only
// the function shifted left 2 is added. Example: function 0x3B gives 0x00220000 + 0xEC =
// 0x002200EC.
constexpr uint32_t control_code(int function) {
  // CTL_CODE(FILE_DEVICE_UNKNOWN, function, METHOD_BUFFERED, FILE_ANY_ACCESS)
  return 0x00220000u + static_cast<uint32_t>(function) * 4u;
}

// No range check: r must be one of the listed enumerators.
constexpr const RequestInfo& info(Request r) {
  return kRequests[static_cast<size_t>(r)];
}

// Returns -1 when the chosen numbering lacks the request.
constexpr int function_number(Request r, Numbering n) {
  const RequestInfo& i = info(r);
  return n == Numbering::Current ? i.current_fn : i.older_fn;
}

// The I/O control code of a request, or nothing when the numbering lacks it.
constexpr std::optional<uint32_t> code_of(Request r, Numbering n) {
  // Example: Beep in the older numbering has -1, so no code is produced.
  const int fn = function_number(r, n);
  if (fn < 0) return std::nullopt;
  return control_code(fn);
}

// The request a code stands for in a numbering (the managers' decoder).
constexpr std::optional<Request> request_of(uint32_t code, Numbering n) {
  // Linear search over all rows; the first row whose function number maps to the code wins. The
  // same code can mean different requests per numbering: 0x00220064 (function 0x19) is
  // EnableRightClick in Current but GetReportMode in Older.
  for (const RequestInfo& i : kRequests) {
    const int fn = n == Numbering::Current ? i.current_fn : i.older_fn;
    if (fn >= 0 && control_code(fn) == code) return i.request;
  }
  return std::nullopt;
}

// The numbering the library is built for.
#ifdef LEGACY_MANAGER_INTERFACE
inline constexpr Numbering kBuildNumbering = Numbering::Older;
#else
inline constexpr Numbering kBuildNumbering = Numbering::Current;
#endif

// Checks each row's request against its own index, the rule info() relies on.
constexpr bool table_follows_enum() {
  for (size_t i = 0; i < kRequests.size(); ++i)
    if (static_cast<size_t>(kRequests[i].request) != i) return false;
  return true;
}
static_assert(table_follows_enum());
// 0x17 times 4 is 0x5C, added to the 0x00220000 base.
static_assert(code_of(Request::GetReportMode, Numbering::Current) == 0x0022005Cu);
static_assert(code_of(Request::GetReportMode, Numbering::Older) == control_code(0x19));
static_assert(code_of(Request::Beep, Numbering::Current) == 0x002200ECu);
// Beep exists only in the current numbering, so the older one yields nothing.
static_assert(!code_of(Request::Beep, Numbering::Older));

}  // namespace kelapi
