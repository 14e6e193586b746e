// Device installer subset beyond enumeration: the INF reader, setup classes,
// creating, registering and removing device nodes and their driver keys.
// Included at the end of setupapi.h.
#pragma once

#include <setupapi.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* HINF;
typedef UINT* PUINT;
typedef UINT DI_FUNCTION;

typedef struct _INFCONTEXT {
  void* Inf;
  void* CurrentInf;
  UINT Section;
  UINT Line;
} INFCONTEXT, *PINFCONTEXT;

#define INF_STYLE_NONE 0x00000000u
#define INF_STYLE_OLDNT 0x00000001u
#define INF_STYLE_WIN4 0x00000002u

#define LINE_LEN 256
#define MAX_INF_STRING_LENGTH 4096
#define MAX_CLASS_NAME_LEN 32

// ---- SetupAPI error codes ---------------------------------------------------------
#define APPLICATION_ERROR_MASK 0x20000000u
#define ERROR_SEVERITY_ERROR 0xC0000000u
#define SETUPAPI_ERROR(n) (APPLICATION_ERROR_MASK | ERROR_SEVERITY_ERROR | (n))
// INF parse outcomes
#define ERROR_EXPECTED_SECTION_NAME SETUPAPI_ERROR(0x000u)
#define ERROR_BAD_SECTION_NAME_LINE SETUPAPI_ERROR(0x001u)
#define ERROR_SECTION_NAME_TOO_LONG SETUPAPI_ERROR(0x002u)
#define ERROR_GENERAL_SYNTAX SETUPAPI_ERROR(0x003u)
// INF runtime errors
#define ERROR_WRONG_INF_STYLE SETUPAPI_ERROR(0x100u)
#define ERROR_SECTION_NOT_FOUND SETUPAPI_ERROR(0x101u)
#define ERROR_LINE_NOT_FOUND SETUPAPI_ERROR(0x102u)
// Device installer errors
#define ERROR_NO_ASSOCIATED_CLASS SETUPAPI_ERROR(0x200u)
#define ERROR_CLASS_MISMATCH SETUPAPI_ERROR(0x201u)
#define ERROR_DUPLICATE_FOUND SETUPAPI_ERROR(0x202u)
#define ERROR_NO_DRIVER_SELECTED SETUPAPI_ERROR(0x203u)
#define ERROR_KEY_DOES_NOT_EXIST SETUPAPI_ERROR(0x204u)
#define ERROR_INVALID_DEVINST_NAME SETUPAPI_ERROR(0x205u)
#define ERROR_INVALID_CLASS SETUPAPI_ERROR(0x206u)
#define ERROR_DEVINST_ALREADY_EXISTS SETUPAPI_ERROR(0x207u)
#define ERROR_DEVINFO_NOT_REGISTERED SETUPAPI_ERROR(0x208u)
#define ERROR_INVALID_REG_PROPERTY SETUPAPI_ERROR(0x209u)
#define ERROR_NO_INF SETUPAPI_ERROR(0x20Au)
#define ERROR_NO_SUCH_DEVINST SETUPAPI_ERROR(0x20Bu)
#define ERROR_CANT_LOAD_CLASS_ICON SETUPAPI_ERROR(0x20Cu)
#define ERROR_INVALID_CLASS_INSTALLER SETUPAPI_ERROR(0x20Du)
#define ERROR_DI_DO_DEFAULT SETUPAPI_ERROR(0x20Eu)
#define ERROR_DI_NOFILECOPY SETUPAPI_ERROR(0x20Fu)
#define ERROR_INVALID_HWPROFILE SETUPAPI_ERROR(0x210u)
#define ERROR_NO_DEVICE_SELECTED SETUPAPI_ERROR(0x211u)
#define ERROR_DEVINFO_LIST_LOCKED SETUPAPI_ERROR(0x212u)
#define ERROR_DEVINFO_DATA_LOCKED SETUPAPI_ERROR(0x213u)
#define ERROR_DI_BAD_PATH SETUPAPI_ERROR(0x214u)
#define ERROR_NO_CLASSINSTALL_PARAMS SETUPAPI_ERROR(0x215u)
#define ERROR_FILEQUEUE_LOCKED SETUPAPI_ERROR(0x216u)
#define ERROR_BAD_SERVICE_INSTALLSECT SETUPAPI_ERROR(0x217u)
#define ERROR_NO_CLASS_DRIVER_LIST SETUPAPI_ERROR(0x218u)
#define ERROR_NO_ASSOCIATED_SERVICE SETUPAPI_ERROR(0x219u)
#define ERROR_NO_DEFAULT_DEVICE_INTERFACE SETUPAPI_ERROR(0x21Au)
#define ERROR_DEVICE_INTERFACE_ACTIVE SETUPAPI_ERROR(0x21Bu)
#define ERROR_DEVICE_INTERFACE_REMOVED SETUPAPI_ERROR(0x21Cu)
#define ERROR_BAD_INTERFACE_INSTALLSECT SETUPAPI_ERROR(0x21Du)
#define ERROR_NO_SUCH_INTERFACE_CLASS SETUPAPI_ERROR(0x21Eu)
#define ERROR_INVALID_REFERENCE_STRING SETUPAPI_ERROR(0x21Fu)
#define ERROR_INVALID_MACHINENAME SETUPAPI_ERROR(0x220u)
#define ERROR_REMOTE_COMM_FAILURE SETUPAPI_ERROR(0x221u)
#define ERROR_MACHINE_UNAVAILABLE SETUPAPI_ERROR(0x222u)
#define ERROR_NO_CONFIGMGR_SERVICES SETUPAPI_ERROR(0x223u)
#define ERROR_INVALID_PROPPAGE_PROVIDER SETUPAPI_ERROR(0x224u)
#define ERROR_NO_SUCH_DEVICE_INTERFACE SETUPAPI_ERROR(0x225u)
#define ERROR_DI_POSTPROCESSING_REQUIRED SETUPAPI_ERROR(0x226u)
#define ERROR_INVALID_COINSTALLER SETUPAPI_ERROR(0x227u)
#define ERROR_NO_COMPAT_DRIVERS SETUPAPI_ERROR(0x228u)
#define ERROR_NO_DEVICE_ICON SETUPAPI_ERROR(0x229u)
#define ERROR_INVALID_INF_LOGCONFIG SETUPAPI_ERROR(0x22Au)
#define ERROR_DI_DONT_INSTALL SETUPAPI_ERROR(0x22Bu)
#define ERROR_INVALID_FILTER_DRIVER SETUPAPI_ERROR(0x22Cu)
// Older names
#define ERROR_NO_DEFAULT_INTERFACE_DEVICE ERROR_NO_DEFAULT_DEVICE_INTERFACE
#define ERROR_INTERFACE_DEVICE_ACTIVE ERROR_DEVICE_INTERFACE_ACTIVE
#define ERROR_INTERFACE_DEVICE_REMOVED ERROR_DEVICE_INTERFACE_REMOVED
#define ERROR_NO_SUCH_INTERFACE_DEVICE ERROR_NO_SUCH_DEVICE_INTERFACE
// Win9x migration DLL error code
#define ERROR_NOT_INSTALLED SETUPAPI_ERROR(0x1000u)

#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif

// ---- INF files ----------------------------------------------------------------------
// Sections, "key = value" lines, comma-separated fields, quoted strings,
// ; comments, %strkey% from [Strings] (%% is a percent sign) and lines
// continued by a trailing backslash. A bare file name is looked for in
// C:\WINDOWS\inf. INF_STYLE_WIN4 wants a [Version] Signature of
// "$Windows NT$", "$Chicago$" or "$Windows 95$" (else ERROR_WRONG_INF_STYLE);
// InfClass, when given, must equal the Class of [Version]
// (ERROR_CLASS_MISMATCH). A syntax error sets *ErrorLine to its line.
KELC_HOST_API HINF WINAPI SetupOpenInfFileA(LPCSTR FileName, LPCSTR InfClass, DWORD InfStyle,
                                            PUINT ErrorLine);
KELC_HOST_API void WINAPI SetupCloseInfFile(HINF InfHandle);
// Key null: the section's first line. ERROR_SECTION_NOT_FOUND without the
// section, ERROR_LINE_NOT_FOUND without a (matching) line.
KELC_HOST_API BOOL WINAPI SetupFindFirstLineA(HINF InfHandle, LPCSTR Section, LPCSTR Key,
                                              PINFCONTEXT Context);
KELC_HOST_API BOOL WINAPI SetupFindNextLine(PINFCONTEXT ContextIn, PINFCONTEXT ContextOut);
KELC_HOST_API BOOL WINAPI SetupFindNextMatchLineA(PINFCONTEXT ContextIn, LPCSTR Key,
                                                  PINFCONTEXT ContextOut);
// The number of fields after the key.
KELC_HOST_API DWORD WINAPI SetupGetFieldCount(PINFCONTEXT Context);
// Field 0 is the key. RequiredSize counts the terminator; a null buffer
// asks for the size only.
KELC_HOST_API BOOL WINAPI SetupGetStringFieldA(PINFCONTEXT Context, DWORD FieldIndex,
                                               LPSTR ReturnBuffer, DWORD ReturnBufferSize,
                                               PDWORD RequiredSize);
KELC_HOST_API BOOL WINAPI SetupGetIntField(PINFCONTEXT Context, DWORD FieldIndex,
                                           INT* IntegerValue);

// ---- setup classes -------------------------------------------------------------------
// Class and ClassGUID of the INF's [Version]. Without ClassGUID the GUID is
// the null GUID; without Class the name comes from the GUID.
KELC_HOST_API BOOL WINAPI SetupDiGetINFClassA(LPCSTR InfName, LPGUID ClassGuid, LPSTR ClassName,
                                              DWORD ClassNameSize, PDWORD RequiredSize);
// The well-known classes (Ports, HIDClass, Mouse, ...) and those installed
// under HKLM\SYSTEM\CurrentControlSet\Control\Class. RequiredSize is the
// number of GUIDs; a short list fails with ERROR_INSUFFICIENT_BUFFER.
KELC_HOST_API BOOL WINAPI SetupDiClassGuidsFromNameA(LPCSTR ClassName, LPGUID ClassGuidList,
                                                     DWORD ClassGuidListSize,
                                                     PDWORD RequiredSize);

// ---- creating and removing devices ---------------------------------------------------------
#define DICD_GENERATE_ID 0x00000001u
#define DICD_INHERIT_CLASSDRVS 0x00000002u

#define DIF_SELECTDEVICE 0x00000001u
#define DIF_INSTALLDEVICE 0x00000002u
#define DIF_ASSIGNRESOURCES 0x00000003u
#define DIF_PROPERTIES 0x00000004u
#define DIF_REMOVE 0x00000005u
#define DIF_FIRSTTIMESETUP 0x00000006u
#define DIF_FOUNDDEVICE 0x00000007u
#define DIF_SELECTCLASSDRIVERS 0x00000008u
#define DIF_VALIDATECLASSDRIVERS 0x00000009u
#define DIF_INSTALLCLASSDRIVERS 0x0000000Au
#define DIF_CALCDISKSPACE 0x0000000Bu
#define DIF_DESTROYPRIVATEDATA 0x0000000Cu
#define DIF_VALIDATEDRIVER 0x0000000Du
#define DIF_DETECT 0x0000000Fu
#define DIF_INSTALLWIZARD 0x00000010u
#define DIF_DESTROYWIZARDDATA 0x00000011u
#define DIF_PROPERTYCHANGE 0x00000012u
#define DIF_ENABLECLASS 0x00000013u
#define DIF_DETECTVERIFY 0x00000014u
#define DIF_INSTALLDEVICEFILES 0x00000015u
#define DIF_UNREMOVE 0x00000016u
#define DIF_SELECTBESTCOMPATDRV 0x00000017u
#define DIF_ALLOW_INSTALL 0x00000018u
#define DIF_REGISTERDEVICE 0x00000019u

#define DICS_FLAG_GLOBAL 0x00000001u
#define DICS_FLAG_CONFIGSPECIFIC 0x00000002u
#define DICS_FLAG_CONFIGGENERAL 0x00000004u

#define DIREG_DEV 0x00000001u
#define DIREG_DRV 0x00000002u
#define DIREG_BOTH 0x00000004u

// An empty set, of one class when ClassGuid is given.
KELC_HOST_API HDEVINFO WINAPI SetupDiCreateDeviceInfoList(const GUID* ClassGuid, HWND hwndParent);
// A new element, not in the device tree until DIF_REGISTERDEVICE. With
// DICD_GENERATE_ID, DeviceName is a plain name and the instance becomes
// ROOT\<NAME>\NNNN with the next free number; otherwise DeviceName is the
// whole instance id (ERROR_DEVINST_ALREADY_EXISTS if taken).
KELC_HOST_API BOOL WINAPI SetupDiCreateDeviceInfoA(HDEVINFO DeviceInfoSet, LPCSTR DeviceName,
                                                   const GUID* ClassGuid,
                                                   LPCSTR DeviceDescription, HWND hwndParent,
                                                   DWORD CreationFlags,
                                                   PSP_DEVINFO_DATA DeviceInfoData);
// SPDRP_HARDWAREID and SPDRP_COMPATIBLEIDS (REG_MULTI_SZ, ending in two
// zero bytes), SPDRP_DEVICEDESC and SPDRP_FRIENDLYNAME (REG_SZ). A null
// buffer of size 0 deletes the property.
KELC_HOST_API BOOL WINAPI SetupDiSetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet,
                                                            PSP_DEVINFO_DATA DeviceInfoData,
                                                            DWORD Property,
                                                            const BYTE* PropertyBuffer,
                                                            DWORD PropertyBufferSize);
// DIF_REGISTERDEVICE puts a new element into the device tree (present).
// DIF_REMOVE takes a node out: its driver key goes, and its service stops
// when no other present device is bound to it.
KELC_HOST_API BOOL WINAPI SetupDiCallClassInstaller(DI_FUNCTION InstallFunction,
                                                    HDEVINFO DeviceInfoSet,
                                                    PSP_DEVINFO_DATA DeviceInfoData);
// DICS_FLAG_GLOBAL only. DIREG_DRV opens the driver key
// (HKLM\SYSTEM\CurrentControlSet\Control\Class\<Driver>), DIREG_DEV the
// node's "Device Parameters"; ERROR_KEY_DOES_NOT_EXIST when it has none.
KELC_HOST_API HKEY WINAPI SetupDiOpenDevRegKey(HDEVINFO DeviceInfoSet,
                                               PSP_DEVINFO_DATA DeviceInfoData, DWORD Scope,
                                               DWORD HwProfile, DWORD KeyType,
                                               REGSAM samDesired);

#ifdef __cplusplus
}
#endif
