/*
 * Helpers shared by the older-build tests. `older_description` builds the machine's JSON, and
 * `run_log` reads files from its run folder. The registry helpers all go through the RAII `Key`
 * and the private `registry_data`/`set_registry_data` pair under HKEY_LOCAL_MACHINE. `wait_until`
 * polls for changes made by another program. The fixture constructor loads the build and opens
 * USB_DEVICE0 and RS232_DEVICE0 before any test body runs. `TearDown` closes connections and
 * right-button windows while the machine still exists.
 */
#include "older_machine.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace kelapi::test {

// `extra` goes in before "controllers" with its own trailing comma, and an empty `extra` adds
// nothing. Both controllers are always linked, with the same model and firmware.
std::string older_description(std::string_view extra) {
  std::string text = R"({"numbering":"older","companion":"service","virtual_clock":true,)";
  if (!extra.empty()) text += std::string(extra) + ",";
  return text + R"("controllers":[
    {"name":"USB_DEVICE0","attach":"linked","model":"QXRB7200","firmware":"V30100"},
    {"name":"RS232_DEVICE0","attach":"linked","com":1,"model":"QXRB7200","firmware":"V30100"}]})";
}

// A missing file makes the stream fail at once, so the result is an empty vector rather than an
// error.
std::vector<std::string> run_log(const kelc::test::TestMachine& machine, std::string_view file) {
  std::ifstream in(machine.root() / "run" / std::string(file));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

namespace {

// Owns one HKLM key handle opened with full access, either created or only opened. Copying is
// deleted so that the destructor closes the handle exactly once.
class Key {
 public:
  Key(const char* path, bool create) {
    const LSTATUS status = create ? RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                                    &key_, nullptr)
                                  : RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key_);
    // A failed open or create leaves a null handle, which callers test and the destructor skips.
    if (status != ERROR_SUCCESS) key_ = nullptr;
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Reads into a 1024-byte buffer and trims it to the size actually returned. A larger value makes
// the query fail and yields nullopt, as do a missing key or value and a type other than
// `wanted_type`.
std::optional<std::vector<char>> registry_data(const char* key_path, const char* name, DWORD wanted_type) {
  const Key key(key_path, false);
  if (key.get() == nullptr) return std::nullopt;
  std::vector<char> data(1024);
  DWORD size = static_cast<DWORD>(data.size());
  DWORD type = 0;
  if (RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
          ERROR_SUCCESS ||
      type != wanted_type)
    return std::nullopt;
  data.resize(size);
  return data;
}

void set_registry_data(const char* key_path, const char* name, DWORD type, const void* data, size_t size) {
  const Key key(key_path, true);
  if (key.get() == nullptr ||
      RegSetValueExA(key.get(), name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) !=
          ERROR_SUCCESS)
    throw std::runtime_error(std::string("cannot write registry value ") + name);
}

}  // namespace

std::optional<DWORD> registry_dword(const char* key, const char* name) {
  const auto data = registry_data(key, name, REG_DWORD);
  // A REG_DWORD whose stored size is not exactly 4 bytes is treated as absent.
  if (!data || data->size() != sizeof(DWORD)) return std::nullopt;
  DWORD value = 0;
  std::memcpy(&value, data->data(), sizeof value);
  return value;
}

std::optional<std::string> registry_text(const char* key, const char* name) {
  const auto data = registry_data(key, name, REG_SZ);
  if (!data) return std::nullopt;
  // Stops at the first NUL, or at the end of the data if there is none, so a stored terminator
  // never ends up in the string.
  return std::string(data->data(), ::strnlen(data->data(), data->size()));
}

void set_registry_dword(const char* key, const char* name, DWORD value) {
  set_registry_data(key, name, REG_DWORD, &value, sizeof value);
}

void set_registry_text(const char* key, const char* name, std::string_view text) {
  const std::string terminated(text);
  // The size includes the NUL from c_str(), so the stored REG_SZ is terminated.
  set_registry_data(key, name, REG_SZ, terminated.c_str(), terminated.size() + 1);
}

void delete_registry_value(const char* key_path, const char* name) {
  const Key key(key_path, false);
  // A missing key or value is ignored silently.
  if (key.get() != nullptr) RegDeleteValueA(key.get(), name);
}

// Polls every 10 ms against a steady clock. The condition is checked before the deadline, so it
// runs at least once even with a zero timeout.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void stop_companion_service() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE service = manager != nullptr ? OpenServiceA(manager, "Sorvane Service", SERVICE_ALL_ACCESS) : nullptr;
  SERVICE_STATUS status{};
  // Full access is needed to send the stop control. Failing to open the manager or the service, or
  // a refused stop, all end in the exception below.
  const bool stopped = service != nullptr && ControlService(service, SERVICE_CONTROL_STOP, &status);
  if (service != nullptr) CloseServiceHandle(service);
  if (manager != nullptr) CloseServiceHandle(manager);
  if (!stopped) throw std::runtime_error("the companion service could not be stopped");
}

// `build` is initialised before `api`, which is built from it. Controllers are counted before the
// two OpenController calls.
OlderMachineTest::OlderMachineTest(std::string description, std::string_view build_file_name)
    : machine(std::move(description)), build(build_file_name), api(build) {
  api.GetExistControllers();
  usb = api.OpenController("USB_DEVICE0");
  rs232 = api.OpenController("RS232_DEVICE0");
}

void OlderMachineTest::TearDown() {
  // Connection counters are 8-bit: 255 closes end any number of opens.
  for (int i = 0; i < 255; ++i) {
    // Handles 100 and 200 are closed on every pass, whatever the test opened.
    api.CloseController(100);
    api.CloseController(200);
  }
  // At most four RClick windows are destroyed. After each one the loop waits until the window no
  // longer exists, so the next FindWindowA cannot return the same window; the result of the wait
  // is ignored.
  for (int left = 4; left > 0; --left) {
    HWND window = FindWindowA(nullptr, "RClick");
    if (window == nullptr) break;
    SendMessageA(window, WM_DESTROY, 0, 0);
    wait_until([window] { return !IsWindow(window); });
  }
}

}  // namespace kelapi::test
