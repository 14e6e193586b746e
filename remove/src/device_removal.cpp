/*
 * Enumerates every present device, reads each one's service and hardware id list, and asks the
 * class installer to remove the devices whose first id matches the argument's form. Before removal
 * it reads the service's binary path from the service control manager and the InfPath from the
 * device's driver key. After a successful removal it deletes the INF, the PNF and the image, but
 * only when driver_files accepts them as the suite's own. Every step reports through trace.
 */
#include "device_removal.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <setupapi.h>
#include <shlwapi.h>
#include <windows.h>

#include "command_line.h"
#include "driver_files.h"
#include "trace.h"

namespace remover {

namespace {

// Size of the property buffers, and the length limit for a service binary path.
constexpr DWORD kTextSize = 260;
constexpr DWORD kConfigBufferSize = 4096;
// Number of leading characters that matches compares for each id form.
constexpr size_t kUsbIdLength = 21;   // "USB\Vid_1391&Pid_1000"
constexpr size_t kRootIdLength = 13;  // "root\NvtRs232"

// Owns a service control handle and closes it on scope exit, so each early return in
// service_binary_path leaves nothing open.
struct ServiceHandle {
  SC_HANDLE handle;
  explicit ServiceHandle(SC_HANDLE h) : handle(h) {}
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  ~ServiceHandle() {
    if (handle != nullptr) CloseServiceHandle(handle);
  }
};

// unique_ptr deleter that returns a LocalAlloc block.
struct LocalBlock {
  void operator()(void* block) const { LocalFree(block); }
};

// A property read into a 260-byte buffer; a missing or longer one is none.
bool read_property(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property, char (&text)[kTextSize]) {
  // Zeroed first, so text read from the property is followed by zero bytes.
  std::memset(text, 0, sizeof text);
  DWORD type = 0;
  DWORD size = 0;
  if (SetupDiGetDeviceRegistryPropertyA(set, &device, property, &type, reinterpret_cast<BYTE*>(text),
                                        kTextSize, &size)) {
    return true;
  }
  const DWORD error = GetLastError();
  // The two expected failures, a property the device lacks and one too long for the buffer, stay
  // silent; any other failure is traced. In every case the caller skips the device.
  if (error != ERROR_INVALID_DATA && error != ERROR_INSUFFICIENT_BUFFER) {
    trace("Get Hardware Data Error\r\n");
  }
  return false;
}

std::optional<std::string> service_binary_path(const char* service) {
  const ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (manager.handle == nullptr) {
    trace("Failed to Open SCM DataBase\r\n");
    return std::nullopt;
  }
  const ServiceHandle entry(OpenServiceA(manager.handle, service, SERVICE_QUERY_CONFIG));
  if (entry.handle == nullptr) {
    trace("Failed to Open a handle to Service:%s\r\n", service);
    return std::nullopt;
  }
  // One fixed block of 4096 bytes. A configuration needing more makes QueryServiceConfigA fail,
  // and the path is none.
  const std::unique_ptr<void, LocalBlock> buffer(LocalAlloc(LPTR, kConfigBufferSize));
  if (!buffer) {
    trace("Failed to allocate a buffer for the information\r\n");
    return std::nullopt;
  }
  auto* config = static_cast<LPQUERY_SERVICE_CONFIGA>(buffer.get());
  DWORD needed = 0;
  if (!QueryServiceConfigA(entry.handle, config, kConfigBufferSize, &needed)) {
    trace("Failed to get the configuration information\r\n");
    return std::nullopt;
  }
  // A path of 260 characters or more gives none.
  if (std::strlen(config->lpBinaryPathName) >= kTextSize) {
    trace("Insufficient buffer\r\n");
    return std::nullopt;
  }
  trace("Binary Path: %s \r\n", config->lpBinaryPathName);
  return std::string(config->lpBinaryPathName);
}

// The device's InfPath with ",inf" trimmed from both ends: "oem12.inf"
// leaves "oem12.".
std::optional<std::string> oem_inf_stem(HDEVINFO set, SP_DEVINFO_DATA& device) {
  HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ);
  // SetupDiOpenDevRegKey reports failure as INVALID_HANDLE_VALUE; a null handle is refused as
  // well.
  if (key == static_cast<HKEY>(INVALID_HANDLE_VALUE) || key == nullptr) {
    trace("Open Software kery Failed\r\n");
    return std::nullopt;
  }
  char inf[kTextSize] = {};
  // One byte less than the buffer, so the zeroed last byte still ends the string when the value
  // fills the rest.
  DWORD size = kTextSize - 1;
  DWORD type = 0;
  const LSTATUS status =
      RegQueryValueExA(key, "InfPath", nullptr, &type, reinterpret_cast<BYTE*>(inf), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::nullopt;
  // StrTrimA removes any of the characters ',', 'i', 'n' and 'f' from both ends, not the
  // substring. "fin.inf" is left as ".", which is_oem_inf_stem refuses. A false return means
  // nothing was trimmed, and that counts as failure here.
  if (!StrTrimA(inf, ",inf")) {
    trace("Oem InfFile Name Manipuate failed\r\n");
    return std::nullopt;
  }
  trace("Oem InfFIle Name: %s \r\n", inf);
  return std::string(inf);
}

void delete_traced(const std::string& path) {
  trace("%s", path.c_str());
  DeleteFileA(path.c_str());  // a file already gone is no matter
}

void delete_driver_files(std::string_view windows_directory, const std::optional<std::string>& binary,
                         const std::optional<std::string>& inf_stem, const char* service) {
  const std::string windows(windows_directory);
  // With no binary path the image stays empty, and the check below returns early.
  const std::string image = binary ? image_file_path(windows, *binary) : std::string();
  if (!binary || !is_suite_driver_file(windows, image)) {
    trace("Driver files of service %s kept: not a driver of this suite\r\n", service);
    return;
  }
  // The INF and the PNF go only for an oemN. stem. The image goes whenever it is a suite driver
  // file, even when there is no stem.
  if (inf_stem && is_oem_inf_stem(*inf_stem)) {
    delete_traced(windows + "\\inf\\" + *inf_stem + "inf");
    delete_traced(windows + "\\inf\\" + *inf_stem + "pnf");
  }
  delete_traced(image);
}

// Compares a fixed-length prefix of the argument with the device's first id, ignoring case. An
// argument of "USB\Vid_1391&Pid_1000&MI_00" matches a device id "USB\VID_1391&PID_1000", since
// only 21 characters count. The form Other never matches, so an unrecognized argument removes
// nothing.
bool matches(IdForm form, std::string_view argument, const char* hardware_id) {
  const std::string wanted(argument);
  switch (form) {
    case IdForm::UsbController:
      if (::strncasecmp(wanted.c_str(), hardware_id, kUsbIdLength) != 0) return false;
      trace("Our USB Device!!!\r\n");
      return true;
    case IdForm::RootRs232: {
      const int result = ::strncasecmp(wanted.c_str(), hardware_id, kRootIdLength);
      trace("check %d !!! [%s]\r\n", result, hardware_id);
      return result == 0;
    }
    case IdForm::Other:
      break;
  }
  return false;
}

void remove_device(HDEVINFO set, SP_DEVINFO_DATA& device, const char* hardware_id,
                   const char* service, std::string_view windows_directory) {
  trace("Found !!! [%s]\r\n", hardware_id);
  trace("We get the service -- %s for Device !!!\r\n", service);
  const auto binary = service_binary_path(service);
  trace("Service binary Image %s !!!\r\n", binary.value_or("").c_str());
  const auto inf_stem = oem_inf_stem(set, device);
  // A device with neither a service binary path nor an InfPath stays in place.
  if (!binary && !inf_stem) return;
  // Both paths are read before this call, and files are deleted only after it succeeds.
  if (!SetupDiCallClassInstaller(DIF_REMOVE, set, &device)) {
    trace("Remove Device & Driver Failed\r\n");
    return;
  }
  trace("Remove fllowing Driver  !!!\r\n");
  delete_driver_files(windows_directory, binary, inf_stem, service);
  trace("Remove  Device & Driver OK !!!\r\n");
}

}  // namespace

int remove_matching_devices(std::string_view argument, std::string_view windows_directory) {
  // All classes, but only devices present now; a device not attached at the moment is not listed
  // and so is not removed.
  HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  if (set == INVALID_HANDLE_VALUE) {
    trace("Failed to build Device information Set\r\n");
    return 1;
  }
  const IdForm form = id_form(argument);
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  // The loop ends at the first index that SetupDiEnumDeviceInfo rejects.
  for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
    char service[kTextSize];
    char hardware_ids[kTextSize];
    if (!read_property(set, device, SPDRP_SERVICE, service) ||
        !read_property(set, device, SPDRP_HARDWAREID, hardware_ids)) {
      continue;
    }
    // Only the first id of the list counts.
    trace("%s\r\n", hardware_ids);
    if (matches(form, argument, hardware_ids)) {
      remove_device(set, device, hardware_ids, service, windows_directory);
    }
  }
  // Returns 0 even when no device matched or a removal failed.
  SetupDiDestroyDeviceInfoList(set);
  return 0;
}

}  // namespace remover
