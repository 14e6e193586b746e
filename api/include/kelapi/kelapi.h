// The Touch API library: every export of libkelapi.so.
//
// Exports take plain integers, bytes, caller-owned buffers and zero-terminated
// strings and return an integer (1 / 0, or the value a getter names). Lengths
// count characters without the terminator. Nothing is allocated for a caller.
//
// Three exports are published only under their decorated names, through the
// library's export table (kelc/export_table.h): bind them with GetProcAddress
// and the names below. Every other export is a plain C symbol. WINAPI marks
// the callee-pops convention of the Windows build; SetLinearityPoint and
// GetLinearityData are the two that use the caller-cleans one.
//
// With LEGACY_MANAGER_INTERFACE this header declares the older build
// (libkelapi-legacy.so): 96 exports for the earlier managers and the
// companion service, without GetUSBControllerName,
// Set_Manual_RightClick_Status, Get_AutoWake, Get_TimeOut and PlayBeepSound.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- discovery and connections ------------------------------------------------
BYTE WINAPI GetExistControllers(void);
int WINAPI GetControllerName(BYTE index, char* buffer, BYTE length);
int WINAPI OpenController(const char* name);
int WINAPI CloseController(int handle);
int WINAPI DisableTouchReport(int handle, BYTE flag);
int WINAPI GetDownEventStatus(void);
int WINAPI SetDownEventStatus(void);

#ifndef LEGACY_MANAGER_INTERFACE
#define KELAPI_GET_USB_CONTROLLER_NAME_EXPORT "?GetUSBControllerName@@YGHEPADE@Z"
typedef int(WINAPI* KelapiGetUSBControllerName)(BYTE index, char* buffer, BYTE length);
#endif

// The first argument is the controller handle passed as a pointer-sized value.
#define KELAPI_SET_UP_EVENT_HANDLE_EXPORT "?SetUpEventHandle@@YGEPAX0@Z"
typedef BYTE(WINAPI* KelapiSetUpEventHandle)(void* handle, void* event);

// ---- raw command channel and COM port ------------------------------------------
int WINAPI WriteBuffer(int handle, const char* data, int length);
int WINAPI ReadBuffer(int handle, char* buffer, int size);
UINT WINAPI ReadLength(int handle);
int WINAPI FlushReadBuffer(int handle);
int WINAPI IsPenUp(int handle);
int WINAPI CloseCOMPort(int handle);
int WINAPI ReopenCOMPort(int handle);
BYTE WINAPI CurrentCOMPort(int handle);
int WINAPI ChangeCOMPort(int handle, int first, int second);
int WINAPI GetDriverPort(int handle, char* buffer, BYTE length);
int WINAPI GetDriverInterface(int handle);

// ---- touch behaviour ----------------------------------------------------------
int WINAPI SetReportMode(int handle, BYTE mode);
BYTE WINAPI GetReportMode(int handle);
int WINAPI SetRotation(int handle, BYTE rotation);
BYTE WINAPI GetRotation(int handle);
int WINAPI EnableDownSound(int handle, int on);
int WINAPI EnableUpSound(int handle, int on);
int WINAPI GetDownSoundStatus(int handle);
int WINAPI GetUpSoundStatus(int handle);
int WINAPI GetReportStatus(int handle);
int WINAPI SetRightClickTime(int handle, int milliseconds);
int WINAPI GetRightClickTime(int handle);
int WINAPI EnableRightClick(int handle, BYTE flag);
int WINAPI GetRightClickEnabled(int handle);
int WINAPI EnableDoubleClick(int handle, int flag);
int WINAPI GetDoubleClickEnabled(int handle);
// The double-click settings are Windows' own; the handle is not used.
int WINAPI SetDoubleClickSpeed(int handle, BYTE speed);
int WINAPI GetDoubleClickSpeed(int handle);
int WINAPI SetDoubleClickArea(int handle, BYTE area);
int WINAPI GetDoubleClickArea(int handle);
int WINAPI SetManualRightClick(int on);
#ifdef LEGACY_MANAGER_INTERFACE
// To every manager of the listed controllers; 1 when one took it.
int WINAPI SetManualRightEvent(int value);
#else
// device: a controller handle; 2 for a USB one, 1 for an RS232 one, 0 on failure.
int WINAPI SetManualRightEvent(int value, int device);
#endif

// ---- calibration and base point -------------------------------------------------
// point: two 32-bit integers (x, y), or null where noted.
int WINAPI SetCalPoint(int handle, BYTE index, int ignored, BYTE type);
int WINAPI CalCurrentPointReady(int handle, int* point);  // point may be null
int SetLinearityPoint(int handle, BYTE index, int ignored, BYTE type);
int GetLinearityData(int handle, int* point);
int WINAPI StoreCalibrationData(int handle);
int WINAPI SetCalibrationPoint(int handle, BYTE index);
int WINAPI GetCalibrationData(int handle, int* data);
int WINAPI SaveCalibrationData(int handle, const void* data, BYTE size);
int WINAPI GetBasePoint(int handle, int* point, BYTE size);
int WINAPI SetBasePoint(int handle, const int* point, BYTE size);

// ---- displays and multi-monitor -------------------------------------------------
BYTE WINAPI GetExistDisplays(void);
int WINAPI GetDisplayName(BYTE index, char* buffer, BYTE length);
int WINAPI GetDisplayArea(const char* name, RECT* area);
BYTE WINAPI GetDisplayNumber(int handle);
BYTE WINAPI GetMultiMonitorNumber(int handle);
int WINAPI GetMultiMonitorLayout(int unused);
int WINAPI AskToSetMMFlag(void);
int WINAPI QueryMultiMonitorSetOK(void);
int WINAPI SetMMInNewFormat(int handle, BYTE value);
// device: RS232 device n, or 16 + n for USB device n.
int WINAPI SetMMPartion(BYTE device, BYTE value);
int WINAPI SetExpandValue(int handle, BYTE index, int value);
WORD WINAPI GetExpandValue(int handle, BYTE index);
// Without effect in this build; each returns 0.
int WINAPI PartitionDisplay(int first, int second, int third);
int WINAPI GetPartition_Mode(void);
int WINAPI GetPartition_Parts(void);
int WINAPI GetPartitioned_Display(void);
int WINAPI SetDisplayChange(int change);
int WINAPI GetDisplayChange(void);

// ---- controller tuning parameters -------------------------------------------------
// Failure values: 0 for the first four getters, 255 for touch sensitivity and
// noise level, -1 for the acceleration level.
int WINAPI GetMeasureTime(int handle);
int WINAPI SetMeasureTime(int handle, BYTE value);
int WINAPI GetInfocus(int handle);
int WINAPI SetInfocus(int handle, BYTE value);
int WINAPI GetMeasureDelay(int handle);
int WINAPI SetMeasureDelay(int handle, BYTE value);
int WINAPI GetOutfocus(int handle);
int WINAPI SetOutfocus(int handle, BYTE value);
int WINAPI GetTouchSensitivity(int handle);
int WINAPI SetTouchSensitivity(int handle, BYTE value);  // 0..4
int WINAPI GetNoiseLevel(int handle);
int WINAPI SetNoiseLevel(int handle, BYTE value);
int WINAPI GetAccLevel(int handle);
int WINAPI SetAccLevel(int handle, BYTE value);

// ---- application settings, sounds and versions ------------------------------------
int WINAPI Set_Sound_Type(int type);  // 1 buzzer, 2 audio
int WINAPI Get_Sound_Type(void);
int WINAPI Set_BuzzerFreq(int value);
int WINAPI Get_BuzzerFreq(void);
int WINAPI Set_BuzzerDuration(int value);
int WINAPI Get_BuzzerDuration(void);
#ifndef LEGACY_MANAGER_INTERFACE
int WINAPI Get_AutoWake(void);
int WINAPI Get_TimeOut(void);
#endif
int WINAPI Get_Manual_RightClick_Status(void);
int WINAPI Set_MRightClick_App(int show);
int WINAPI Set_Touch_Access_Timeout(UINT milliseconds);  // 500..10000
int WINAPI Touch_Access_Timeout(void);
#ifndef LEGACY_MANAGER_INTERFACE
int WINAPI PlayBeepSound(int frequency, int duration);
#endif
int WINAPI DownBeep(void);
int WINAPI UpBeep(void);
// length: characters the buffer holds without the terminator, at least 7.
int WINAPI GetAPIVersion(int handle, char* buffer, int length);
// Copies no terminator. Length 50 asks for the 64-bit driver file (not in
// the older build).
int WINAPI GetDriverVersion(int handle, char* buffer, BYTE length);

#ifndef LEGACY_MANAGER_INTERFACE
#define KELAPI_SET_MANUAL_RIGHT_CLICK_STATUS_EXPORT "?Set_Manual_RightClick_Status@@YGHH@Z"
typedef int(WINAPI* KelapiSetManualRightClickStatus)(int on);
#endif

#ifdef __cplusplus
}
#endif
