// Device installer subset: enumeration of the machine's device tree, kept in
// the registry under HKLM\SYSTEM\CurrentControlSet\Enum.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;
typedef GUID* LPGUID;
typedef const GUID* LPCGUID;

typedef void* HDEVINFO;

typedef struct _SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DWORD DevInst;
  ULONG_PTR Reserved;
} SP_DEVINFO_DATA, *PSP_DEVINFO_DATA;

#define DIGCF_DEFAULT 0x00000001u
#define DIGCF_PRESENT 0x00000002u
#define DIGCF_ALLCLASSES 0x00000004u
#define DIGCF_PROFILE 0x00000008u
#define DIGCF_DEVICEINTERFACE 0x00000010u

#define SPDRP_DEVICEDESC 0x00000000u
#define SPDRP_HARDWAREID 0x00000001u
#define SPDRP_COMPATIBLEIDS 0x00000002u
#define SPDRP_SERVICE 0x00000004u
#define SPDRP_CLASS 0x00000007u
#define SPDRP_CLASSGUID 0x00000008u
#define SPDRP_DRIVER 0x00000009u
#define SPDRP_MFG 0x0000000Bu
#define SPDRP_FRIENDLYNAME 0x0000000Cu

// Present devices of every class when the flags ask for DIGCF_PRESENT |
// DIGCF_ALLCLASSES; a class filter or an enumerator narrows the set.
KELC_HOST_API HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* ClassGuid, LPCSTR Enumerator,
                                                   HWND hwndParent, DWORD Flags);
KELC_HOST_API BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex,
                                                PSP_DEVINFO_DATA DeviceInfoData);
// Insufficient-buffer protocol: a too small (or null) buffer fails with
// ERROR_INSUFFICIENT_BUFFER and reports the size; a property the device lacks
// fails with ERROR_INVALID_DATA.
KELC_HOST_API BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet,
                                                            PSP_DEVINFO_DATA DeviceInfoData,
                                                            DWORD Property, PDWORD PropertyRegDataType,
                                                            PBYTE PropertyBuffer,
                                                            DWORD PropertyBufferSize,
                                                            PDWORD RequiredSize);
KELC_HOST_API BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);

#ifdef __cplusplus
}
#endif

// Installing: INF files, classes, device creation and removal.
#include <setupapi_install.h>
