/*
 * Shared helpers for the API tests: they build machine descriptions, end connections a test left
 * open, talk to a manager or the registry directly beside the library, bind exports by their
 * published names, count open sockets, and drive a controller's control socket and parameter
 * channel. LinkedMachineTest ties them together: its constructor ends earlier connections,
 * discovers controllers and opens USB_DEVICE0 and RS232_DEVICE0, and its TearDown closes
 * everything again, so each test starts with no handles open.
 */
#include "api_test_support.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <filesystem>

#include "parameter_reply.h"

namespace kelapi::test {

std::string description_of(const std::vector<std::string>& controllers, bool virtual_clock) {
  // Each controller entry is spliced in verbatim after "attach":"linked", inside braces, with
  // commas between entries, so an entry must be valid member text without braces of its own.
  std::string text = R"({"numbering":"current","virtual_clock":)";
  text += virtual_clock ? "true" : "false";
  text += R"(,"controllers":[)";
  for (size_t i = 0; i < controllers.size(); ++i) {
    if (i != 0) text += ',';
    text += R"({"attach":"linked",)" + controllers[i] + "}";
  }
  return text + "]}";
}

void close_all_connections() {
  // Connection counters are 8-bit: 255 closes end any number of opens.
  for (int i = 0; i < 255; ++i) {
    // Both handle values are closed in every round, whichever of them a test opened.
    CloseController(100);
    CloseController(200);
  }
}

std::optional<std::vector<uint8_t>> ask_manager(const char* device_name, Request request,
                                                std::vector<uint8_t> input, size_t output_size) {
  // The manager is opened anew for each request and closed before the result is looked at, so no
  // handle outlives the call. A device that can't be opened and a failed DeviceIoControl both give
  // nullopt.
  HANDLE manager = CreateFileA(device_name, GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (manager == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<uint8_t> output(output_size);
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(manager, *code_of(request, kBuildNumbering), input.data(),
                                  static_cast<DWORD>(input.size()), output.data(),
                                  static_cast<DWORD>(output.size()), &returned, nullptr);
  CloseHandle(manager);
  if (!ok) return std::nullopt;
  // Trimmed to the bytes the manager returned, so a short answer shows as a shorter vector, e.g.
  // two bytes where four were asked.
  output.resize(returned);
  return output;
}

namespace {
HMODULE library() {
  // Loaded once, on the first call, and kept for the rest of the process. A function-local static
  // is initialised only once, even when several threads call.
  static HMODULE module = LoadLibraryA("kelapi");
  return module;
}
}  // namespace

KelapiGetUSBControllerName bound_get_usb_controller_name() {
  // GetProcAddress returns null when the export is absent, and the caller gets that as a null
  // function pointer.
  return reinterpret_cast<KelapiGetUSBControllerName>(
      reinterpret_cast<void (*)()>(GetProcAddress(library(), KELAPI_GET_USB_CONTROLLER_NAME_EXPORT)));
}

KelapiSetUpEventHandle bound_set_up_event_handle() {
  return reinterpret_cast<KelapiSetUpEventHandle>(
      reinterpret_cast<void (*)()>(GetProcAddress(library(), KELAPI_SET_UP_EVENT_HANDLE_EXPORT)));
}

int open_socket_count() {
  int sockets = 0;
  // Each entry is a symlink. Those whose target begins with socket: are counted, and entries that
  // can't be read (ec set) are skipped rather than thrown.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && target.native().starts_with("socket:")) ++sockets;
  }
  return sockets;
}

std::vector<uint16_t> eeprom_words(const kelc::test::TestMachine& machine, std::string_view controller) {
  const auto answer = machine.control(controller, {{"cmd", "eeprom"}});
  // at throws when the answer has no words member, and get throws when that member is not an array
  // of numbers.
  return answer.at("words").get<std::vector<uint16_t>>();
}

void set_fault(const kelc::test::TestMachine& machine, std::string_view controller, std::string_view mode,
               int frames, int late_ms) {
  nlohmann::json request{{"cmd", "fault"}, {"mode", mode}};
  // A zero count leaves the member out, which gives the until-cleared fault.
  if (frames > 0) request["count"] = frames;
  if (late_ms > 0) request["ms"] = late_ms;
  const auto answer = machine.control(controller, request);
  // A missing or false ok aborts the arrangement with an exception carrying the whole answer.
  if (!answer.value("ok", false)) throw std::runtime_error("fault refused: " + answer.dump());
}

void put_parameter(int handle, uint8_t address, uint16_t word) {
  const CommandFrame frame = set_parameter_frame(address, word);
  WriteBuffer(handle, frame.bytes().data(), static_cast<int>(frame.bytes().size()));
  Sleep(kExchangeSleepMs);  // the acknowledge comes, and goes with the flush
  // The flush comes after the sleep so it discards the acknowledge. Flushing first would leave the
  // acknowledge to arrive later, among the test's own reads.
  FlushReadBuffer(handle);
}

std::string set_parameter_hex(uint8_t address, uint16_t word) {
  // Builds the same frame as put_parameter, so a frame-log line can be compared with what
  // put_parameter sent.
  const CommandFrame frame = set_parameter_frame(address, word);
  return hex({frame.bytes().data(), frame.bytes().size()});
}

std::optional<std::vector<uint8_t>> registry_value(HKEY root, const std::string& key, const char* name) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return std::nullopt;
  // A value longer than 1024 bytes makes the query fail, and that returns nullopt just like a
  // missing value.
  std::vector<uint8_t> data(1024);
  DWORD size = static_cast<DWORD>(data.size());
  DWORD type = 0;
  const LSTATUS status = RegQueryValueExA(opened, name, nullptr, &type, data.data(), &size);
  RegCloseKey(opened);
  if (status != ERROR_SUCCESS) return std::nullopt;
  // size now holds the bytes actually stored. The value's registry type is not looked at.
  data.resize(size);
  return data;
}

std::optional<DWORD> registry_dword(HKEY root, const std::string& key, const char* name) {
  const auto data = registry_value(root, key, name);
  // Only the size decides: exactly four bytes are copied out in host byte order, and any other
  // size gives nullopt.
  if (!data || data->size() != sizeof(DWORD)) return std::nullopt;
  DWORD value = 0;
  std::memcpy(&value, data->data(), sizeof value);
  return value;
}

LinkedMachineTest::LinkedMachineTest(std::string description) : machine(std::move(description)) {
  // Connections left by earlier tests are ended before discovery, so the two opens below are the
  // only ones outstanding.
  close_all_connections();
  GetExistControllers();
  usb = OpenController("USB_DEVICE0");
  rs232 = OpenController("RS232_DEVICE0");
}

}  // namespace kelapi::test
