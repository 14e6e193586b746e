// The registry functions over the machine database. Key handles are a
// process-local table of key rows; the predefined keys name the hives.
#include <cstring>
#include <map>
#include <mutex>

#include <windows.h>

#include "c_boundary.h"
#include "handle_values.h"
#include "machine_db.h"
#include "registry_store.h"

namespace {

using kelc::detail::DbSession;
using kelc::detail::KeyId;
using kelc::detail::RegistryStore;
using kelc::detail::WriteTransaction;

// Checked only by RegSetValueExA, before any database work.
constexpr size_t kMaxValueNameLength = 16383;
// Returned when root/registry.db cannot be opened or written.
constexpr LSTATUS kDatabaseUnavailable = ERROR_GEN_FAILURE;

// Guards key_table. The table maps handle values to key row ids for this process only; an entry is
// removed only by RegCloseKey.
std::mutex key_table_mutex;
std::map<uintptr_t, KeyId>& key_table() {
  static std::map<uintptr_t, KeyId> table;
  return table;
}

// Only these three hives are predefined; any other handle value must be found in key_table.
std::optional<KeyId> predefined_key(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return kelc::detail::kClassesRootKey;
  if (key == HKEY_CURRENT_USER) return kelc::detail::kCurrentUserKey;
  if (key == HKEY_LOCAL_MACHINE) return kelc::detail::kLocalMachineKey;
  return std::nullopt;
}

std::optional<KeyId> resolve(HKEY key) {
  // Predefined keys are matched before the lock is taken, so they never touch the table.
  if (auto hive = predefined_key(key)) return hive;
  std::lock_guard lock(key_table_mutex);
  auto& table = key_table();
  auto it = table.find(reinterpret_cast<uintptr_t>(key));
  if (it == table.end()) return std::nullopt;
  return it->second;
}

HKEY new_key_handle(KeyId key) {
  // The handle value is obtained before the lock, which then covers only the insertion.
  const uintptr_t value = kelc::detail::next_handle_value();
  std::lock_guard lock(key_table_mutex);
  key_table().emplace(value, key);
  return reinterpret_cast<HKEY>(value);
}

// A null name maps to the empty name, which stands for the key's default value.
std::string_view value_name(LPCSTR name) { return name == nullptr ? std::string_view() : name; }

// Runs body with the key that hKey stands for, which must still exist.
template <typename Body>
LSTATUS with_key(HKEY hKey, Body&& body) {
  // The checks run in order: handle, then database, then whether the key row still exists. A
  // handle whose key was removed elsewhere gets ERROR_KEY_DELETED.
  return kelc::detail::guarded_status([&]() -> LSTATUS {
    auto key = resolve(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    DbSession session;
    if (!session.ok()) return kDatabaseUnavailable;
    RegistryStore store(session.db());
    if (!store.key_exists(*key)) return ERROR_KEY_DELETED;
    return body(session, store, *key);
  });
}

// Copies a value's data by the usual size protocol: no buffer asks for the
// size only, a small buffer gets ERROR_MORE_DATA and the size it needs.
LSTATUS copy_data(const std::vector<uint8_t>& data, LPBYTE buffer, LPDWORD size) {
  // With a buffer, size must be non-null; every caller checks this first. Example: a 10-byte value
  // with *size 4 sets *size to 10, returns ERROR_MORE_DATA and copies nothing.
  const auto needed = static_cast<DWORD>(data.size());
  if (buffer == nullptr) {
    if (size != nullptr) *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
  *size = needed;
  return ERROR_SUCCESS;
}

// The enumeration name protocol: capacity counts the terminator, the
// length returned does not.
LSTATUS copy_name(const std::string& name, LPSTR buffer, LPDWORD capacity) {
  // Example: "Run" with capacity 4 copies "Run" and its NUL and sets capacity to 3. Capacity 3
  // returns ERROR_MORE_DATA and leaves the capacity unchanged.
  if (name.size() + 1 > *capacity) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *capacity = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

extern "C" {

KELC_HOST_API LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM,
                                           PHKEY phkResult) {
  // Cleared first so that every failure leaves a null handle.
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return with_key(hKey, [&](DbSession&, RegistryStore& store, KeyId key) -> LSTATUS {
    // A null or empty subkey gives an empty path, so a new handle to the same key is returned.
    auto path = kelc::detail::split_key_path(value_name(lpSubKey));
    if (!path) return ERROR_FILE_NOT_FOUND;
    auto found = store.find_key(key, *path);
    if (!found) return ERROR_FILE_NOT_FOUND;
    *phkResult = new_key_handle(*found);
    return ERROR_SUCCESS;
  });
}

KELC_HOST_API LSTATUS WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD,
                                             REGSAM, LPSECURITY_ATTRIBUTES, PHKEY phkResult,
                                             LPDWORD lpdwDisposition) {
  if (phkResult == nullptr || lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return with_key(hKey, [&](DbSession& session, RegistryStore& store, KeyId key) -> LSTATUS {
    auto path = kelc::detail::split_key_path(lpSubKey);
    if (!path) return ERROR_INVALID_PARAMETER;
    // A key that is there is only opened: no write lock needed for that.
    if (const auto existing = store.find_key(key, *path)) {
      *phkResult = new_key_handle(*existing);
      if (lpdwDisposition != nullptr) *lpdwDisposition = REG_OPENED_EXISTING_KEY;
      return ERROR_SUCCESS;
    }
    // create_key walks the path again under the write lock, so a key made by another process after
    // the find above is opened and reported as existing.
    WriteTransaction transaction(session.db());
    if (!transaction.ok()) return ERROR_BUSY;
    bool created = false;
    auto result = store.create_key(key, *path, created);
    if (!result) return ERROR_KEY_DELETED;  // removed by another process meanwhile
    if (!transaction.commit()) return ERROR_BUSY;
    *phkResult = new_key_handle(*result);
    if (lpdwDisposition != nullptr) {
      *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
  });
}

KELC_HOST_API LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  // Closing a predefined key is a no-op that succeeds. An unknown or already closed handle gets
  // ERROR_INVALID_HANDLE.
  if (predefined_key(hKey)) return ERROR_SUCCESS;
  std::lock_guard lock(key_table_mutex);
  return key_table().erase(reinterpret_cast<uintptr_t>(hKey)) == 1 ? ERROR_SUCCESS
                                                                    : ERROR_INVALID_HANDLE;
}

KELC_HOST_API LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType,
                                              LPBYTE lpData, LPDWORD lpcbData) {
  // Without lpData the call reports only the type and size.
  if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
  return with_key(hKey, [&](DbSession&, RegistryStore& store, KeyId key) -> LSTATUS {
    auto value = store.value(key, value_name(lpValueName));
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (lpType != nullptr) *lpType = value->type;
    return copy_data(value->data, lpData, lpcbData);
  });
}

KELC_HOST_API LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType,
                                            const BYTE* lpData, DWORD cbData) {
  if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  const std::string_view name = value_name(lpValueName);
  if (name.size() > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
  return with_key(hKey, [&](DbSession& session, RegistryStore& store, KeyId key) -> LSTATUS {
    // Checked again under the write lock, because the check in with_key ran before the lock was
    // taken.
    WriteTransaction transaction(session.db());
    if (!transaction.ok()) return ERROR_BUSY;
    if (!store.key_exists(key)) return ERROR_KEY_DELETED;
    const std::span<const uint8_t> data(lpData, cbData);
    if (!store.set_value(key, name, dwType, data) || !transaction.commit()) return ERROR_BUSY;
    return ERROR_SUCCESS;
  });
}

KELC_HOST_API LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  return with_key(hKey, [&](DbSession& session, RegistryStore& store, KeyId key) -> LSTATUS {
    WriteTransaction transaction(session.db());
    if (!transaction.ok()) return ERROR_BUSY;
    // A missing value and a failed delete both give ERROR_FILE_NOT_FOUND, and then nothing is
    // committed.
    if (!store.delete_value(key, value_name(lpValueName))) return ERROR_FILE_NOT_FOUND;
    return transaction.commit() ? ERROR_SUCCESS : ERROR_BUSY;
  });
}

KELC_HOST_API LSTATUS WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  if (lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
  return with_key(hKey, [&](DbSession& session, RegistryStore& store, KeyId key) -> LSTATUS {
    auto path = kelc::detail::split_key_path(lpSubKey);
    // A malformed path is reported as not found rather than as a bad parameter.
    if (!path) return ERROR_FILE_NOT_FOUND;
    WriteTransaction transaction(session.db());
    if (!transaction.ok()) return ERROR_BUSY;
    auto target = store.find_key(key, *path);
    if (!target) return ERROR_FILE_NOT_FOUND;
    // The hives stay, and a key with subkeys is not deleted along with them.
    if (*target <= kelc::detail::kLocalMachineKey || store.has_subkeys(*target)) {
      return ERROR_ACCESS_DENIED;
    }
    if (!store.delete_key(*target) || !transaction.commit()) return ERROR_BUSY;
    return ERROR_SUCCESS;
  });
}

KELC_HOST_API LSTATUS WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName,
                                           LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                                           LPBYTE lpData, LPDWORD lpcbData) {
  if (lpValueName == nullptr || lpcchValueName == nullptr ||
      (lpData != nullptr && lpcbData == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  return with_key(hKey, [&](DbSession&, RegistryStore& store, KeyId key) -> LSTATUS {
    // The index counts values in the order they were first stored; an index past the end gives
    // ERROR_NO_MORE_ITEMS.
    auto value = store.value_at(key, dwIndex);
    if (!value) return ERROR_NO_MORE_ITEMS;
    // The name is copied first, so when its buffer is too small the type and data are left
    // untouched.
    if (LSTATUS status = copy_name(value->name, lpValueName, lpcchValueName);
        status != ERROR_SUCCESS) {
      return status;
    }
    if (lpType != nullptr) *lpType = value->type;
    return copy_data(value->data, lpData, lpcbData);
  });
}

KELC_HOST_API LSTATUS WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName,
                                           LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                                           LPDWORD lpcchClass, void* lpftLastWriteTime) {
  if (lpName == nullptr || lpcchName == nullptr) return ERROR_INVALID_PARAMETER;
  return with_key(hKey, [&](DbSession&, RegistryStore& store, KeyId key) -> LSTATUS {
    auto name = store.subkey_name_at(key, dwIndex);
    if (!name) return ERROR_NO_MORE_ITEMS;
    if (LSTATUS status = copy_name(*name, lpName, lpcchName); status != ERROR_SUCCESS) {
      return status;
    }
    // Keys carry no class and no write time here.
    if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) *lpClass = '\0';
    if (lpcchClass != nullptr) *lpcchClass = 0;
    // Eight bytes, the size of a FILETIME, set to zero.
    if (lpftLastWriteTime != nullptr) std::memset(lpftLastWriteTime, 0, 8);  // a FILETIME
    return ERROR_SUCCESS;
  });
}

}  // extern "C"
