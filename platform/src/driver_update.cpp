// UpdateDriverForPlugAndPlayDevicesA: copies a driver package into the
// Windows directory, adds its services and binds the present devices of a
// hardware id to it.
#include <kelc/host.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include <newdev.h>
#include <setupapi.h>

#include "c_boundary.h"
#include "device_info_set.h"
#include "device_store.h"
#include "device_tree.h"
#include "driver_package.h"
#include "guid_text.h"
#include "inf_loader.h"
#include "registry_edit.h"
#include "service_runner.h"
#include "setup_classes.h"
#include "text.h"

namespace {

namespace fs = std::filesystem;
using kelc::detail::DeviceNodeRecord;
using kelc::detail::DriverPackage;

// Splits a NUL-separated multi-string into ids, skipping empty pieces such as the closing
// terminator; a missing value gives an empty list, and a last id without a NUL is still kept.
std::vector<std::string> id_list(const DeviceNodeRecord& node, std::string_view name) {
  std::vector<std::string> ids;
  const auto* value = node.find(name);
  if (value == nullptr) return ids;
  std::string_view rest(reinterpret_cast<const char*>(value->data.data()), value->data.size());
  while (!rest.empty()) {
    const size_t cut = rest.find('\0');
    if (cut != 0) ids.emplace_back(rest.substr(0, cut));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return ids;
}

// Matches when the id appears, ignoring case, in HardwareID or in CompatibleIDs.
bool has_id(const DeviceNodeRecord& node, std::string_view hardware_id) {
  for (const char* list : {"HardwareID", "CompatibleIDs"}) {
    for (const std::string& id : id_list(node, list)) {
      if (kelc::detail::iequals(id, hardware_id)) return true;
    }
  }
  return false;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool write_file(const fs::path& path, std::string_view bytes) {
  // Writes a sibling .tmp file and renames it over the target, so the target holds either its old
  // or its complete new bytes; a stream that did not open fails the flush, and a failed rename
  // removes the temporary.
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) fs::remove(temporary, ec);
  return !ec;
}

// oemN.inf: the one whose bytes equal the package's INF, else the next free N.
struct OemName {
  std::string stem;  // "oem3"
  // True when that file already holds identical bytes, so update_driver neither writes nor removes
  // it.
  bool existing = false;
};

OemName oem_name(const fs::path& inf_folder, std::string_view inf_bytes) {
  std::vector<unsigned long> used;
  std::error_code ec;
  // Collects N from each oemN.inf where N is one to six digits ("oem.inf" is skipped, and six
  // digits keep stoul in range); a file equal to the package's INF is reused. Otherwise the
  // smallest unused N is chosen: with oem0.inf and oem2.inf present the result is oem1.
  for (fs::directory_iterator it(inf_folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = kelc::detail::to_lower(it->path().filename().string());
    if (!name.starts_with("oem") || !name.ends_with(".inf") || name.size() <= 7) continue;
    const std::string digits = name.substr(3, name.size() - 7);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        digits.size() > 6) {
      continue;
    }
    const unsigned long number = std::stoul(digits);
    used.push_back(number);
    if (read_file(it->path()) == inf_bytes) return {"oem" + std::to_string(number), true};
  }
  unsigned long next = 0;
  while (std::find(used.begin(), used.end(), next) != used.end()) ++next;
  return {"oem" + std::to_string(next), false};
}

// A resolved source file and the host path its bytes are written to.
struct CopyPlan {
  fs::path source;
  fs::path target;
};

// Every source must be there before anything is copied.
DWORD plan_copies(const DriverPackage& package, const fs::path& inf_folder,
                  std::vector<CopyPlan>& plan) {
  // Sources are looked up in the INF's folder or its source subfolder; a missing or non-regular
  // one returns ERROR_FILE_NOT_FOUND before anything is copied. Target folders are created here,
  // and when find_in_folder finds the target name, that found path is written instead of
  // folder/target_name.
  for (const auto& copy : package.copies) {
    fs::path folder = inf_folder;
    if (!copy.source_subfolder.empty()) {
      const fs::path below = kelc::host_path(inf_folder.string() + "/" + copy.source_subfolder);
      folder = below;
    }
    const auto source = kelc::find_in_folder(folder, copy.source_name);
    std::error_code ec;
    if (!source || !fs::is_regular_file(*source, ec)) return ERROR_FILE_NOT_FOUND;
    const fs::path target_folder = kelc::host_path(copy.target_folder);
    fs::create_directories(target_folder, ec);
    const auto existing = kelc::find_in_folder(target_folder, copy.target_name);
    plan.push_back({*source, existing.value_or(target_folder / copy.target_name)});
  }
  return ERROR_SUCCESS;
}

DWORD copy_files(const std::vector<CopyPlan>& plan) {
  for (const CopyPlan& copy : plan) {
    const auto bytes = read_file(copy.source);
    if (!bytes || !write_file(copy.target, *bytes)) return ERROR_ACCESS_DENIED;
    std::error_code ec;
    // The target takes the source's permission bits; errors here are ignored and the copy stays.
    fs::permissions(copy.target, fs::status(copy.source, ec).permissions(), ec);
  }
  return ERROR_SUCCESS;
}

// The driver key a node keeps across reinstalls, or a new one.
std::optional<std::string> driver_key_for(kelc::detail::RegistryEdit& edit, const DeviceNodeRecord& node,
                                          const std::string& class_path, const std::string& guid) {
  // A Driver value "{class guid}\0003" whose GUID matches ignoring case gives "0003"; any other
  // value, or none, gets an unused name from free_driver_key_name.
  const std::string current(kelc::detail::string_of(node.find("Driver")));
  if (current.size() > guid.size() + 1 && kelc::detail::iequals(current.substr(0, guid.size()), guid) &&
      current[guid.size()] == '\\') {
    return current.substr(guid.size() + 1);
  }
  return kelc::detail::free_driver_key_name(edit, class_path);
}

DWORD bind_devices(const DriverPackage& package, const std::vector<DeviceNodeRecord>& nodes,
                   const std::string& hardware_id, const std::string& inf_name,
                   std::string& function_service) {
  // All writes go through one edit whose commit is reached only after every node was written; any
  // earlier return skips the commit.
  kelc::detail::RegistryEdit edit;
  if (!edit.ok()) return ERROR_GEN_FAILURE;
  const std::string guid = kelc::detail::guid_text(package.class_guid);
  const std::string class_path = std::string(kelc::detail::kClassKeyPath) + '\\' + guid;
  const auto class_key = edit.create(class_path);
  if (!class_key) return ERROR_GEN_FAILURE;
  // The class key's Class value is written only when it has none.
  if (!edit.string_value(*class_key, "Class") && !edit.set_string(*class_key, "Class", package.class_name)) {
    return ERROR_GEN_FAILURE;
  }
  // Services are written before the nodes so each node can name its function service; with several
  // associated services the last one is used.
  for (const auto& service : package.services) {
    if (!kelc::detail::write_service_config(edit, service.config)) return ERROR_GEN_FAILURE;
    if (service.associated) function_service = service.config.name;
  }
  for (const DeviceNodeRecord& node : nodes) {
    const auto number = driver_key_for(edit, node, class_path, guid);
    const auto node_path = kelc::detail::node_key_path(node.instance_id);
    if (!number || !node_path) return ERROR_GEN_FAILURE;
    const auto driver_key = edit.create(class_path + '\\' + *number);
    const auto node_key = edit.find(*node_path);
    if (!driver_key || !node_key) return ERROR_NO_SUCH_DEVINST;
    // The driver key gets INF and driver details, the device key points at it as "guid\number" and
    // gets class and description; Service is written only when an associated service exists, and
    // the chain stops at the first failed write.
    const bool written =
        edit.set_string(*driver_key, "InfPath", inf_name) &&
        edit.set_string(*driver_key, "InfSection", package.install_section) &&
        edit.set_string(*driver_key, "ProviderName", package.provider) &&
        edit.set_string(*driver_key, "DriverDesc", package.description) &&
        edit.set_string(*driver_key, "DriverVersion", package.driver_version) &&
        edit.set_string(*driver_key, "DriverDate", package.driver_date) &&
        edit.set_string(*driver_key, "MatchingDeviceId", kelc::detail::to_lower(hardware_id)) &&
        edit.set_string(*node_key, "Driver", guid + '\\' + *number) &&
        edit.set_string(*node_key, "ClassGUID", guid) &&
        edit.set_string(*node_key, "Class", package.class_name) &&
        edit.set_string(*node_key, "Mfg", package.manufacturer) &&
        edit.set_string(*node_key, "DeviceDesc", package.description) &&
        (function_service.empty() || edit.set_string(*node_key, "Service", function_service));
    if (!written) return ERROR_GEN_FAILURE;
  }
  return edit.commit() ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

// Nodes already on this driver version or a newer one keep their driver.
bool has_newer_or_same_driver(const DeviceNodeRecord& node, const DriverPackage& package) {
  const std::string driver(kelc::detail::string_of(node.find("Driver")));
  if (driver.empty()) return false;
  HKEY key = nullptr;
  const std::string path = kelc::detail::driver_key_path(driver);
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char version[64] = {};
  DWORD size = sizeof version - 1;
  const bool read = RegQueryValueExA(key, "DriverVersion", nullptr, nullptr,
                                     reinterpret_cast<BYTE*>(version), &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return read && kelc::detail::version_numbers(version) >=
                     kelc::detail::version_numbers(package.driver_version);
}

DWORD update_driver(std::string_view hardware_id, std::string_view inf_path, DWORD flags) {
  // Nothing is written until the INF parses, present matching devices exist, the package has an
  // associated service and every source file is found.
  auto loaded = kelc::detail::load_inf(inf_path, INF_STYLE_WIN4);
  if (auto* error = std::get_if<kelc::detail::InfLoadError>(&loaded)) return error->code;
  const auto& inf = std::get<std::shared_ptr<const kelc::detail::InfFile>>(loaded);

  const kelc::WindowsVersion version = kelc::windows_version();
  DWORD error = ERROR_SUCCESS;
  // Windows versions below 6 get the older ImagePath form.
  const auto package = kelc::detail::read_driver_package(*inf, hardware_id, version.major < 6, &error);

  auto all_nodes = kelc::detail::read_device_nodes();
  if (!all_nodes) return ERROR_GEN_FAILURE;
  std::vector<DeviceNodeRecord> nodes;
  for (DeviceNodeRecord& node : *all_nodes) {
    if (node.present() && has_id(node, hardware_id)) nodes.push_back(std::move(node));
  }
  // A missing device is reported ahead of any package error, so ERROR_NO_SUCH_DEVINST wins when
  // both apply.
  if (nodes.empty()) return ERROR_NO_SUCH_DEVINST;
  if (!package) return error;
  // Without INSTALLFLAG_FORCE, nodes already on this version or newer are dropped; if none remain
  // the result is ERROR_NO_MORE_ITEMS.
  if ((flags & INSTALLFLAG_FORCE) == 0) {
    std::erase_if(nodes, [&](const DeviceNodeRecord& node) { return has_newer_or_same_driver(node, *package); });
    if (nodes.empty()) return ERROR_NO_MORE_ITEMS;
  }
  // A package with no associated service has no function driver for the nodes and is refused.
  if (std::none_of(package->services.begin(), package->services.end(),
                   [](const auto& service) { return service.associated; })) {
    return ERROR_NO_ASSOCIATED_SERVICE;
  }

  const fs::path inf_file = kelc::detail::inf_host_path(inf_path);
  const auto inf_bytes = read_file(inf_file);
  if (!inf_bytes) return ERROR_ACCESS_DENIED;
  std::vector<CopyPlan> plan;
  if (const DWORD planned = plan_copies(*package, inf_file.parent_path(), plan); planned != ERROR_SUCCESS) {
    return planned;
  }
  const fs::path inf_folder = kelc::host_path("C:\\WINDOWS\\inf");
  std::error_code ec;
  fs::create_directories(inf_folder, ec);
  // The INF is compared by its exact bytes; the name is chosen only after every source was found.
  const OemName oem = oem_name(inf_folder, *inf_bytes);
  const fs::path oem_inf = inf_folder / (oem.stem + ".inf");
  const fs::path oem_pnf = inf_folder / (oem.stem + ".pnf");
  if (const DWORD copied = copy_files(plan); copied != ERROR_SUCCESS) return copied;
  // The precompiled form Windows keeps beside an installed INF; here it
  // records where the package came from.
  const std::string pnf = "PNF\r\nSource=" + std::string(inf_path) + "\r\n";
  // An identical oemN.inf already present is kept as is; the .pnf is rewritten either way.
  if ((!oem.existing && !write_file(oem_inf, *inf_bytes)) || !write_file(oem_pnf, pnf)) {
    return ERROR_ACCESS_DENIED;
  }

  std::string service;
  const DWORD bound = bind_devices(*package, nodes, std::string(hardware_id), oem.stem + ".inf", service);
  // Only oem files this call created are removed; a reused INF stays.
  if (bound != ERROR_SUCCESS) {
    if (!oem.existing) {
      fs::remove(oem_inf, ec);
      fs::remove(oem_pnf, ec);
    }
    return bound;
  }
  // The devices start: their driver's service runs.
  DWORD read_error = ERROR_SUCCESS;
  const auto config = kelc::detail::read_service_config(service, &read_error);
  if (!config) return read_error;
  // The bound service is read back from the registry and started; one already running counts as
  // success.
  const DWORD started = kelc::detail::start_service_program(*config);
  return started == ERROR_SERVICE_ALREADY_RUNNING ? ERROR_SUCCESS : started;
}

}  // namespace

extern "C" {

KELC_HOST_API BOOL WINAPI UpdateDriverForPlugAndPlayDevicesA(HWND, LPCSTR HardwareId,
                                                             LPCSTR FullInfPath,
                                                             DWORD InstallFlags,
                                                             BOOL* bRebootRequired) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    // Cleared first so it reads FALSE on every return path.
    if (bRebootRequired != nullptr) *bRebootRequired = FALSE;
    // Flags outside INSTALLFLAG_BITS are refused before the id or path is checked.
    if ((InstallFlags & ~INSTALLFLAG_BITS) != 0) {
      SetLastError(ERROR_INVALID_FLAGS);
      return FALSE;
    }
    if (HardwareId == nullptr || *HardwareId == '\0' || FullInfPath == nullptr || *FullInfPath == '\0') {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const DWORD error = update_driver(HardwareId, FullInfPath, InstallFlags);
    // The last error is set on success too, to ERROR_SUCCESS.
    SetLastError(error);
    return error == ERROR_SUCCESS ? TRUE : FALSE;
  });
}

}  // extern "C"
