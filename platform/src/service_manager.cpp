// The service control manager's functions. Manager and service handles are
// entries of a process-wide handle table.
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <windows.h>

#include "c_boundary.h"
#include "handle_values.h"
#include "service_config.h"
#include "service_control_send.h"
#include "service_control_wire.h"
#include "service_runner.h"
#include "text.h"

namespace {

// One open handle: a manager handle (is_service false, service empty) or a service handle holding
// the service's name. access keeps the access the caller asked for, and service_with checks it.
struct ScEntry {
  bool is_service = false;
  DWORD access = 0;
  std::string service;  // for service handles
};

// The mutex guards every use of the table; the table is a function-local static, built on first
// use.
std::mutex sc_table_mutex;
std::map<uintptr_t, ScEntry>& sc_table() {
  static std::map<uintptr_t, ScEntry> table;
  return table;
}

// The handle value is taken outside the lock and is itself the SC_HANDLE, so a handle is an
// integer key into the table, not a pointer.
SC_HANDLE add_entry(ScEntry entry) {
  const uintptr_t value = kelc::detail::next_handle_value();
  std::lock_guard lock(sc_table_mutex);
  sc_table().emplace(value, std::move(entry));
  return reinterpret_cast<SC_HANDLE>(value);
}

// Returns a copy, so the caller can keep using the entry after another thread closes the handle.
std::optional<ScEntry> find_entry(SC_HANDLE handle) {
  std::lock_guard lock(sc_table_mutex);
  auto it = sc_table().find(reinterpret_cast<uintptr_t>(handle));
  if (it == sc_table().end()) return std::nullopt;
  return it->second;
}

// The service behind a handle with the access a call needs; sets the last
// error otherwise.
std::optional<ScEntry> service_with(SC_HANDLE handle, DWORD needed) {
  auto entry = find_entry(handle);
  if (!entry || !entry->is_service) {
    SetLastError(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  // Every bit of needed must have been asked for at open time. For example, a handle opened with
  // only SERVICE_QUERY_STATUS fails a SERVICE_START check with ERROR_ACCESS_DENIED. With needed 0,
  // which ControlService passes for unknown codes, any service handle passes.
  if ((entry->access & needed) != needed) {
    SetLastError(ERROR_ACCESS_DENIED);
    return std::nullopt;
  }
  return entry;
}

// Only two states exist here: running while the recorded pid belongs to a live service process,
// stopped otherwise; there are no pending states.
DWORD current_state(const std::string& name) {
  return kelc::detail::service_running(name) ? SERVICE_RUNNING : SERVICE_STOPPED;
}

// Only a Win32 service has a handler for codes of its own; drivers take none.
bool is_win32_service(const kelc::detail::ServiceConfig& config) {
  return (config.type & (SERVICE_WIN32_OWN_PROCESS | SERVICE_WIN32_SHARE_PROCESS)) != 0;
}

// A null status pointer is accepted, because ControlService passes the caller's pointer through
// unchecked. Stop is the only control advertised, and only while the service runs.
void fill_status(const kelc::detail::ServiceConfig& config, LPSERVICE_STATUS status) {
  if (status == nullptr) return;
  *status = SERVICE_STATUS{};
  status->dwServiceType = config.type;
  status->dwCurrentState = current_state(config.name);
  status->dwControlsAccepted = status->dwCurrentState == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
}

}  // namespace

extern "C" {

KELC_HOST_API SC_HANDLE WINAPI OpenSCManagerA(LPCSTR lpMachineName, LPCSTR lpDatabaseName,
                                              DWORD dwDesiredAccess) {
  return kelc::detail::guarded<SC_HANDLE>(nullptr, [&]() -> SC_HANDLE {
    // Only the local machine is served; a null or empty machine name means local.
    if (lpMachineName != nullptr && *lpMachineName != '\0') {
      SetLastError(RPC_S_SERVER_UNAVAILABLE);
      return nullptr;
    }
    // A null database name means the active one; any other name must match
    // SERVICES_ACTIVE_DATABASEA, compared case-insensitively.
    if (lpDatabaseName != nullptr && !kelc::detail::iequals(lpDatabaseName, SERVICES_ACTIVE_DATABASEA)) {
      SetLastError(ERROR_DATABASE_DOES_NOT_EXIST);
      return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    // Each successful call adds a new entry, which lives until CloseServiceHandle removes it.
    return add_entry({false, dwDesiredAccess, {}});
  });
}

KELC_HOST_API SC_HANDLE WINAPI OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName,
                                            DWORD dwDesiredAccess) {
  return kelc::detail::guarded<SC_HANDLE>(nullptr, [&]() -> SC_HANDLE {
    auto manager = find_entry(hSCManager);
    if (!manager || manager->is_service) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    if (lpServiceName == nullptr) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return nullptr;
    }
    DWORD error = ERROR_SUCCESS;
    // The service must have a readable configuration to be opened; its failure code is passed on
    // unchanged.
    auto config = kelc::detail::read_service_config(lpServiceName, &error);
    if (!config) {
      SetLastError(error);
      return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    // The entry stores config->name rather than the caller's spelling, and every later call reads
    // the configuration again by that name.
    return add_entry({true, dwDesiredAccess, config->name});
  });
}

KELC_HOST_API BOOL WINAPI QueryServiceConfigA(SC_HANDLE hService,
                                              LPQUERY_SERVICE_CONFIGA lpServiceConfig,
                                              DWORD cbBufSize, LPDWORD pcbBytesNeeded) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    auto entry = service_with(hService, SERVICE_QUERY_CONFIG);
    if (!entry) return FALSE;
    // pcbBytesNeeded is required even when the buffer would be large enough.
    if (pcbBytesNeeded == nullptr) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    DWORD error = ERROR_SUCCESS;
    auto config = kelc::detail::read_service_config(entry->service, &error);
    if (!config) {
      SetLastError(error);
      return FALSE;
    }
    // The strings follow the structure in the caller's buffer.
    std::string dependencies;
    // Dependencies form a multi-string: each name with its NUL, then one more NUL. For example
    // {"A","BC"} gives "A\0BC\0\0", 6 bytes; no dependencies give a single NUL.
    for (const std::string& item : config->dependencies) dependencies += item + '\0';
    dependencies += '\0';
    const std::string& display = config->display_name.empty() ? config->name : config->display_name;
    const std::string* strings[] = {&config->image_path, &config->group, &config->object_name,
                                    &display};
    // The size is the structure plus four terminated strings plus the dependencies. For example
    // image "x.sys", empty group and account, display "Svc" and no dependencies give
    // sizeof(QUERY_SERVICE_CONFIGA) + 6 + 1 + 1 + 4 + 1.
    size_t needed = sizeof(QUERY_SERVICE_CONFIGA) + dependencies.size();
    for (const std::string* text : strings) needed += text->size() + 1;
    *pcbBytesNeeded = static_cast<DWORD>(needed);
    if (lpServiceConfig == nullptr || cbBufSize < needed) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    // Strings are packed right after the structure, in the caller's buffer, and the result's
    // pointers point into it; they stay valid only as long as that buffer.
    char* out = reinterpret_cast<char*>(lpServiceConfig) + sizeof(QUERY_SERVICE_CONFIGA);
    auto place = [&](std::string_view text) {
      char* at = out;
      std::memcpy(out, text.data(), text.size());
      out[text.size()] = '\0';
      out += text.size() + 1;
      return at;
    };
    QUERY_SERVICE_CONFIGA result{};
    result.dwServiceType = config->type;
    result.dwStartType = config->start;
    result.dwErrorControl = config->error_control;
    result.dwTagId = config->tag;
    result.lpBinaryPathName = place(config->image_path);
    result.lpLoadOrderGroup = place(config->group);
    result.lpServiceStartName = place(config->object_name);
    result.lpDisplayName = place(display);
    result.lpDependencies = out;
    std::memcpy(out, dependencies.data(), dependencies.size());
    // The structure is built in a local and copied to the front of the buffer once all string
    // pointers are known.
    std::memcpy(lpServiceConfig, &result, sizeof result);
    return TRUE;
  });
}

KELC_HOST_API BOOL WINAPI QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    auto entry = service_with(hService, SERVICE_QUERY_STATUS);
    if (!entry) return FALSE;
    DWORD error = ERROR_SUCCESS;
    auto config = kelc::detail::read_service_config(entry->service, &error);
    if (!config || lpServiceStatus == nullptr) {
      // A null status pointer is reported only after the configuration was read; a failed read
      // keeps its own error instead.
      SetLastError(config ? DWORD{ERROR_INVALID_PARAMETER} : error);
      return FALSE;
    }
    fill_status(*config, lpServiceStatus);
    return TRUE;
  });
}

// The argument count and argument vector are ignored; start_service_program decides everything,
// and it starts only driver services.
KELC_HOST_API BOOL WINAPI StartServiceA(SC_HANDLE hService, DWORD, LPCSTR*) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    auto entry = service_with(hService, SERVICE_START);
    if (!entry) return FALSE;
    DWORD error = ERROR_SUCCESS;
    auto config = kelc::detail::read_service_config(entry->service, &error);
    if (!config) {
      SetLastError(error);
      return FALSE;
    }
    error = kelc::detail::start_service_program(*config);
    SetLastError(error);
    return error == ERROR_SUCCESS ? TRUE : FALSE;
  });
}

KELC_HOST_API BOOL WINAPI ControlService(SC_HANDLE hService, DWORD dwControl,
                                         LPSERVICE_STATUS lpServiceStatus) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    const bool user_defined = kelc::detail::is_user_control(dwControl);
    // Each control needs its own access: stop needs SERVICE_STOP, interrogate needs
    // SERVICE_INTERROGATE, and 128..255 need SERVICE_USER_DEFINED_CONTROL. Any other code needs
    // none and, once the handle and configuration check out, ends as ERROR_INVALID_SERVICE_CONTROL
    // below.
    const DWORD needed = dwControl == SERVICE_CONTROL_STOP          ? SERVICE_STOP
                         : dwControl == SERVICE_CONTROL_INTERROGATE ? SERVICE_INTERROGATE
                         : user_defined                             ? SERVICE_USER_DEFINED_CONTROL
                                                                    : 0;
    auto entry = service_with(hService, needed);
    if (!entry) return FALSE;
    DWORD error = ERROR_SUCCESS;
    auto config = kelc::detail::read_service_config(entry->service, &error);
    if (!config) {
      SetLastError(error);
      return FALSE;
    }
    if (dwControl == SERVICE_CONTROL_STOP) {
      error = kelc::detail::stop_service_program(config->name);
    } else if (dwControl == SERVICE_CONTROL_INTERROGATE) {
      error = current_state(config->name) == SERVICE_RUNNING ? ERROR_SUCCESS : ERROR_SERVICE_NOT_ACTIVE;
    } else if (user_defined && is_win32_service(*config)) {
      error = kelc::detail::send_service_control(config->name, dwControl);
    } else {
      error = ERROR_INVALID_SERVICE_CONTROL;
    }
    // The status is read after the action, so after a successful stop it already reads stopped; it
    // is filled even when the control failed.
    fill_status(*config, lpServiceStatus);
    SetLastError(error);
    return error == ERROR_SUCCESS ? TRUE : FALSE;
  });
}

KELC_HOST_API BOOL WINAPI CloseServiceHandle(SC_HANDLE hSCObject) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    std::lock_guard lock(sc_table_mutex);
    // Manager and service handles are closed alike; closing a manager handle leaves the service
    // handles opened through it in the table.
    if (sc_table().erase(reinterpret_cast<uintptr_t>(hSCObject)) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    return TRUE;
  });
}

}  // extern "C"
