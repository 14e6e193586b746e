/*
 * Writes registry values under HKEY_LOCAL_MACHINE: a service entry for the given program, a check
 * that the autostart Run key opens, and defaults in the application key. A small Key wrapper opens
 * or creates each key and closes it when it goes out of scope. record_older_installation stops at
 * the first failing step and returns false; write_app_value sets one DWORD in the application key.
 */
#include "older_installation.h"

#include <string>

namespace kelc::companion {

namespace {

constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services\\";
constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr DWORD kWin32OwnProcess = 0x10;
constexpr DWORD kAutoStart = 2;
constexpr DWORD kErrorNormal = 1;
constexpr DWORD kBuzzerSound = 1;

// RegCreateKeyExA opens the key, or creates it if it is missing; on failure key_ stays null and
// is_open reports that.
class Key {
 public:
  explicit Key(const std::string& path) {
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr) !=
        ERROR_SUCCESS)
      key_ = nullptr;
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  bool is_open() const { return key_ != nullptr; }

  // Checks only that the value exists; its type and data are ignored.
  bool has(const char* name) const {
    return RegQueryValueExA(key_, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  }
  bool set(const char* name, DWORD value) const {
    return RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           ERROR_SUCCESS;
  }
  // The length counts the terminating NUL, since REG_SZ data includes it.
  bool set(const char* name, const std::string& text) const {
    return RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
  }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

bool record_older_installation(const std::filesystem::path& service_program) {
  const Key service(kServicesKey + std::string(kServiceName));
  // Values are written in turn, and the first failure returns false; values already written stay
  // in place.
  if (!service.is_open() || !service.set("Type", kWin32OwnProcess) || !service.set("Start", kAutoStart) ||
      !service.set("ErrorControl", kErrorNormal) || !service.set("ImagePath", service_program.string()) ||
      !service.set("DisplayName", std::string(kServiceName)) || !service.set("ObjectName", std::string("LocalSystem")))
    return false;

  // Windows always has its autostart key; the library only opens it.
  if (!Key(kRunKey).is_open()) return false;

  const Key app(kAppKey);
  if (!app.is_open()) return false;
  // The service owns the sound type and starts out with the buzzer.
  if (!app.has("SoundType") && !app.set("SoundType", kBuzzerSound)) return false;
  // The right-button program is expected in the same folder as the service program.
  if (!app.has("RButton Path") && !app.set("RButton Path", (service_program.parent_path() / "kelc-rbutton").string()))
    return false;
  return true;
}

// Opens the application key anew on each call.
bool write_app_value(const char* name, DWORD value) {
  const Key app(kAppKey);
  return app.is_open() && app.set(name, value);
}

}  // namespace kelc::companion
