// Displays, mouse settings, windows of other programs and message boxes:
// the part of the Windows user interface API the suite calls. Included at
// the end of windows.h.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HMONITOR__* HMONITOR;
typedef struct HDC__* HDC;
typedef UINT* PUINT;
typedef void* PVOID;

typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;

// ---- displays ----------------------------------------------------------------
#define MONITORINFOF_PRIMARY 0x00000001u
#define CCHDEVICENAME 32

typedef struct tagMONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
} MONITORINFO, *LPMONITORINFO;

typedef struct tagMONITORINFOEXA {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
  CHAR szDevice[CCHDEVICENAME];
} MONITORINFOEXA, *LPMONITORINFOEXA;

typedef BOOL(CALLBACK* MONITORENUMPROC)(HMONITOR, HDC, LPRECT, LPARAM);

// The displays of the machine's layout (kelc::display_layout), in order, on
// the calling thread; only the whole desktop (null hdc and clip) is
// supported. Stops early when the callback returns FALSE.
KELC_HOST_API BOOL WINAPI EnumDisplayMonitors(HDC hdc, LPCRECT lprcClip, MONITORENUMPROC lpfnEnum,
                                              LPARAM dwData);
// cbSize must be sizeof(MONITORINFO) (40) or sizeof(MONITORINFOEXA) (72).
// The work area is the whole monitor: there is no task bar.
KELC_HOST_API BOOL WINAPI GetMonitorInfoA(HMONITOR hMonitor, LPMONITORINFO lpmi);

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CMONITORS 80
// 0 for an index not listed above.
KELC_HOST_API int WINAPI GetSystemMetrics(int nIndex);

// ---- mouse settings -------------------------------------------------------------
#define SPI_SETDOUBLECLKWIDTH 0x001D
#define SPI_SETDOUBLECLKHEIGHT 0x001E
#define SPI_SETDOUBLECLICKTIME 0x0020
#define SPIF_UPDATEINIFILE 0x0001
#define SPIF_SENDCHANGE 0x0002

// Only the three double-click settings (uiParam carries the value). With
// SPIF_UPDATEINIFILE the value is saved to HKCU\Control Panel\Mouse for
// every process; without it only this process sees it.
KELC_HOST_API BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID pvParam,
                                                UINT fWinIni);
KELC_HOST_API UINT WINAPI GetDoubleClickTime(void);

// ---- windows of other programs -------------------------------------------------
#define WM_DESTROY 0x0002
#define WM_CLOSE 0x0010
#define WM_SHOWWINDOW 0x0018
#define WM_COPYDATA 0x004A
#define WM_COMMAND 0x0111

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_TIMEOUT 1460L

typedef struct tagCOPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  PVOID lpData;
} COPYDATASTRUCT, *PCOPYDATASTRUCT;

// Top-level windows registered by any process of the machine (see
// kelc/window_host.h). Names compare without regard to case; a null name
// matches any. Newest window first.
KELC_HOST_API HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName);
// hWndParent must be null (top-level windows); the search starts after
// hWndChildAfter, or at the first window when that is null.
KELC_HOST_API HWND WINAPI FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass,
                                        LPCSTR lpszWindow);
// Delivers the message and waits for the window's answer. WM_COPYDATA
// carries the COPYDATASTRUCT and its bytes. No answer within 5 seconds
// ($KELC_SENDMESSAGE_TIMEOUT_MS), or a window whose program is gone: 0 with
// ERROR_TIMEOUT.
KELC_HOST_API LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Delivered to the window as WM_SHOWWINDOW with wParam = nCmdShow; answers
// whether the window was visible before.
KELC_HOST_API BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
KELC_HOST_API BOOL WINAPI IsWindow(HWND hWnd);

// ---- message boxes --------------------------------------------------------------
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_CANCELTRYCONTINUE 0x00000006u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONERROR 0x00000010u
#define MB_ICONHAND MB_ICONERROR
#define MB_ICONSTOP MB_ICONERROR
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONEXCLAMATION MB_ICONWARNING
#define MB_ICONINFORMATION 0x00000040u
#define MB_ICONASTERISK MB_ICONINFORMATION
#define MB_ICONMASK 0x000000F0u
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFBUTTON4 0x00000300u
#define MB_DEFMASK 0x00000F00u

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDTRYAGAIN 10
#define IDCONTINUE 11

// Shown by the process's presenter (kelc/message_box.h); 0 when it fails.
KELC_HOST_API int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

#ifdef __cplusplus
}
#endif
