/*
 * Installs the driver from the INF beside the executable onto a newly created root-enumerated
 * device node. It opens the INF, reads its device class and finds the hardware id in the first
 * manufacturer's models section. It then creates and registers a node carrying that id and has
 * UpdateDriverForPlugAndPlayDevicesA install the driver for it. Each step needs what the one
 * before produced. The first failure is reported and ends the install, while the holders close the
 * INF and the set and remove a registered node that did not get its driver.
 */
#include "installation.h"

#include <string>
#include <vector>

#include <newdev.h>
#include <setupapi.h>

#include "error_report.h"

namespace comrig {

namespace {

constexpr const char* kInfName = "NvtRs232.inf";
// Buffer size for the INF's class name.
constexpr DWORD kClassNameSize = 64;

// What find_device fills in for the chosen model line.
struct InstallRecord {
  std::string hardware_id;
  std::string manufacturer;
  std::string description;
  bool found = false;
};

// "NvtRs232.inf" in the folder of the program's own executable.
std::string inf_path() {
  char module[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, module, MAX_PATH);
  // A failed or truncated call gives an empty path, so only the bare INF name remains.
  std::string path(module, length < MAX_PATH ? length : 0);
  // The host spells the path with slashes, Windows with backslashes.
  const size_t separator = path.find_last_of("\\/");
  // Keeps the path up to and including the last separator; with no separator everything is erased.
  path.erase(separator == std::string::npos ? 0 : separator + 1);
  return path + kInfName;
}

std::string string_field(INFCONTEXT& context, DWORD index) {
  DWORD size = 0;
  // The first call only asks for the size, which includes the terminator. A missing field or a
  // size of zero gives an empty string.
  if (!SetupGetStringFieldA(&context, index, nullptr, 0, &size) || size == 0) return {};
  std::vector<char> text(size);
  if (!SetupGetStringFieldA(&context, index, text.data(), size, nullptr)) return {};
  return std::string(text.data());
}

// The first manufacturer's models: the first id equal to the wanted one, or
// the very first id when none is wanted. ERROR_NO_MORE_ITEMS when the
// models section ends without one.
DWORD find_device(HINF inf, std::optional<std::string_view> wanted, InstallRecord& record) {
  INFCONTEXT maker;
  if (!SetupFindFirstLineA(inf, "Manufacturer", nullptr, &maker)) return GetLastError();
  // Field 0 of a Manufacturer line is its key, the manufacturer name; field 1 names its models
  // section.
  record.manufacturer = string_field(maker, 0);
  const std::string models = string_field(maker, 1);
  INFCONTEXT model;
  if (!SetupFindFirstLineA(inf, models.c_str(), nullptr, &model)) return GetLastError();
  do {
    // The key of a model line is its description; fields 2 onward are its hardware ids.
    const std::string description = string_field(model, 0);
    const DWORD count = SetupGetFieldCount(&model);
    // An empty id list counts as one empty id.
    for (DWORD field = 2; field <= (count < 2 ? 2 : count); ++field) {
      const std::string id = field <= count ? string_field(model, field) : std::string();
      if (!wanted || id == *wanted) {
        record.hardware_id = id;
        record.description = description;
        record.found = true;
        return ERROR_SUCCESS;
      }
    }
  } while (SetupFindNextLine(&model, &model));
  return ERROR_NO_MORE_ITEMS;
}

// Closes the INF on every return after it was opened; an invalid handle is left alone.
class InfHandle {
 public:
  explicit InfHandle(HINF inf) : inf_(inf) {}
  InfHandle(const InfHandle&) = delete;
  InfHandle& operator=(const InfHandle&) = delete;
  ~InfHandle() {
    if (inf_ != INVALID_HANDLE_VALUE) SetupCloseInfFile(inf_);
  }
  HINF get() const { return inf_; }

 private:
  HINF inf_;
};

// The device information set and its new node; a node still registered at
// the end (the driver did not install) is removed again.
class DeviceSetRecord {
 public:
  DeviceSetRecord() { data_.cbSize = sizeof data_; }
  DeviceSetRecord(const DeviceSetRecord&) = delete;
  DeviceSetRecord& operator=(const DeviceSetRecord&) = delete;
  ~DeviceSetRecord() {
    // Removal comes before the list is destroyed, because DIF_REMOVE needs the set that holds the
    // node.
    if (registered_) SetupDiCallClassInstaller(DIF_REMOVE, set_, &data_);
    if (set_ != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(set_);
  }

  HDEVINFO set_ = INVALID_HANDLE_VALUE;
  SP_DEVINFO_DATA data_{};
  bool registered_ = false;
};

}  // namespace

bool install_driver(std::optional<std::string_view> wanted_hardware_id) {
  const std::string inf_file = inf_path();
  UINT error_line = 0;
  const InfHandle inf(SetupOpenInfFileA(inf_file.c_str(), nullptr, INF_STYLE_WIN4, &error_line));
  if (inf.get() == INVALID_HANDLE_VALUE) {
    report_error("SetupOpenInfFile", GetLastError());
    return false;
  }
  GUID class_guid{};
  char class_name[kClassNameSize] = {};
  // Reported under the same step name as opening the INF.
  if (!SetupDiGetINFClassA(inf_file.c_str(), &class_guid, class_name, kClassNameSize, nullptr)) {
    report_error("SetupOpenInfFile", GetLastError());
    return false;
  }
  // When SetupDiGetINFClassA leaves the GUID all zero, the GUID is taken from the class name
  // instead.
  if (class_guid.Data1 == 0 && class_guid.Data2 == 0 && class_guid.Data3 == 0 &&
      std::string_view(reinterpret_cast<const char*>(class_guid.Data4), 8) ==
          std::string_view("\0\0\0\0\0\0\0\0", 8)) {
    DWORD count = 0;
    SetupDiClassGuidsFromNameA(class_name, &class_guid, 1, &count);
  }

  InstallRecord record;
  if (const DWORD error = find_device(inf.get(), wanted_hardware_id, record); error != ERROR_SUCCESS) {
    report_error("search for specified device", error);
    return false;
  }

  DeviceSetRecord device;
  // The list is bound to the INF's class, so nodes created in it belong to that class.
  device.set_ = SetupDiCreateDeviceInfoList(&class_guid, nullptr);
  if (device.set_ == INVALID_HANDLE_VALUE) {
    report_error("SetupDiCreateDeviceInfoList", GetLastError());
    return false;
  }
  // The id followed by two zero bytes: a one-string multi-string.
  std::vector<BYTE> ids(record.hardware_id.begin(), record.hardware_id.end());
  // An id "ab" becomes 'a', 'b', 0, 0, four bytes in all: the first zero ends the string and the
  // second ends the list.
  ids.insert(ids.end(), {0, 0});
  // DICD_GENERATE_ID has SetupAPI generate a unique root instance id from the class name.
  if (!SetupDiCreateDeviceInfoA(device.set_, class_name, &class_guid, nullptr, nullptr,
                                DICD_GENERATE_ID, &device.data_) ||
      !SetupDiSetDeviceRegistryPropertyA(device.set_, &device.data_, SPDRP_HARDWAREID, ids.data(),
                                         static_cast<DWORD>(ids.size()))) {
    report_error("SetupDiCreateDeviceInfo or SetupDiSetDeviceRegistryProperty", GetLastError());
    return false;
  }
  // Until DIF_REGISTERDEVICE the node exists only in the set. After it the node is known to the
  // system, so any later failure must remove it, which registered_ tells the destructor to do.
  if (!SetupDiCallClassInstaller(DIF_REGISTERDEVICE, device.set_, &device.data_)) {
    report_error("SetupDiCallClassInstaller(DIF_REGISTERDEVICE)", GetLastError());
    return false;
  }
  device.registered_ = true;

  BOOL reboot = FALSE;  // asked for and ignored
  // Installs the driver on every present device with this hardware id, the new node included.
  // INSTALLFLAG_FORCE installs it even when the current driver is as good a match or better.
  if (!UpdateDriverForPlugAndPlayDevicesA(nullptr, record.hardware_id.c_str(), inf_file.c_str(),
                                          INSTALLFLAG_FORCE, &reboot)) {
    report_error("UpdateDriverForPlugAndPlayDevices", GetLastError());
    return false;
  }
  // Cleared on success, so the destructor keeps the node and only frees the list.
  device.registered_ = false;
  return true;
}

}  // namespace comrig
