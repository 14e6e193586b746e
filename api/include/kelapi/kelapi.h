// The Touch API library: every export of libkelapi.so.
//
// Exports take plain integers, bytes, caller-owned buffers and zero-terminated
// strings and return an integer (1 / 0, or the value a getter names). Lengths
// count characters without the terminator. Nothing is allocated for a caller.
//
// Two exports are published only under their decorated names, through the
// library's export table (kelc/export_table.h): bind them with GetProcAddress
// and the names below. Every other export is a plain C symbol.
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

#define KELAPI_GET_USB_CONTROLLER_NAME_EXPORT "?GetUSBControllerName@@YGHEPADE@Z"
typedef int(WINAPI* KelapiGetUSBControllerName)(BYTE index, char* buffer, BYTE length);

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

#ifdef __cplusplus
}
#endif
