/*
 * Asks controllers for their model in two ways. ask_model opens the interface's device manager and
 * repeats flush, write "UT", a fixed sleep, read length and read through DeviceIoControl, for up
 * to four attempts, using request codes from the older or current numbering. ask_models instead
 * sends {"cmd":"probe"} to every controller's control socket at the same time and turns each JSON
 * answer into a ProbeResult. In both ways answered is set only when there was a reply, and error
 * holds the reason otherwise.
 */
#include "kelc/controller_probe.h"

#include "kelapi/request_codes.h"
#include "kelc/control_socket.h"

#include <nlohmann/json.hpp>

#include <windows.h>

#include <array>
#include <cstdio>
#include <future>
#include <stdexcept>

namespace kelc {

namespace {

// Closes a device handle.
class DeviceHandle {
 public:
  explicit DeviceHandle(HANDLE h) : handle_(h) {}
  ~DeviceHandle() {
    if (valid()) CloseHandle(handle_);
  }
  DeviceHandle(const DeviceHandle&) = delete;
  DeviceHandle& operator=(const DeviceHandle&) = delete;
  // Both INVALID_HANDLE_VALUE and a null handle count as not open, so the destructor closes only a
  // real handle.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Gives space-separated upper-case pairs, e.g. {0x01,0x55,0x0D} becomes "01 55 0D"; the trailing
// space is dropped, and no bytes give "nothing".
std::string hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (uint8_t b : bytes) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X ", b);
    out += text;
  }
  if (!out.empty()) out.pop_back();
  return out.empty() ? "nothing" : out;
}

}  // namespace

ProbeResult ask_model(const fwemu::ControllerDescription& controller, bool older_numbering) {
  using kelapi::Request;
  const auto numbering = older_numbering ? kelapi::Numbering::Older : kelapi::Numbering::Current;
  const auto code = [&](Request r) { return *kelapi::code_of(r, numbering); };
  const bool usb = controller.interface == fwemu::Interface::Usb;
  const char* device = usb ? "\\\\.\\NvtUsbMgr" : "\\\\.\\NvtRs232D";

  ProbeResult result;
  DeviceHandle handle(CreateFileA(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
  if (!handle.valid()) {
    result.error = std::string("cannot open ") + device + " (error " + std::to_string(GetLastError()) + ")";
    return result;
  }
  BYTE dev = static_cast<BYTE>(controller.device_number);
  // The write carries the device number byte before the 0x01 "UT" 0x0D frame; flush, read length
  // and read take only that byte.
  const std::array<BYTE, 5> write{dev, 0x01, 'U', 'T', 0x0D};

  // The suite's own exchange: flush, write, a fixed wait, read what came.
  // A retry waits longer, for a serial line on a busy machine.
  for (DWORD attempt = 1; attempt <= 4; ++attempt) {
    DWORD returned = 0;
    DeviceIoControl(handle.get(), code(Request::FlushRead), &dev, 1, nullptr, 0, &returned, nullptr);
    if (!DeviceIoControl(handle.get(), code(Request::Write), const_cast<BYTE*>(write.data()),
                         static_cast<DWORD>(write.size()), nullptr, 0, &returned, nullptr)) {
      result.error = "REQ_WRITE failed (error " + std::to_string(GetLastError()) + ")";
      continue;
    }
    // The wait grows with each attempt: 50, 100, 150 and then 200 ms, 500 ms over all four.
    Sleep(50 * attempt);
    uint32_t waiting = 0;
    returned = 0;
    if (!DeviceIoControl(handle.get(), code(Request::ReadLength), &dev, 1, &waiting, sizeof waiting, &returned,
                         nullptr) ||
        returned != sizeof waiting) {
      result.error = "REQ_READ_LENGTH failed (error " + std::to_string(GetLastError()) + ")";
      continue;
    }
    // No bytes, or more than 254, both count as a failed attempt; the reason is kept and the next
    // attempt starts with a fresh flush.
    if (waiting == 0 || waiting > 254) {
      result.error = waiting == 0 ? "no reply" : "reply of " + std::to_string(waiting) + " bytes";
      continue;
    }
    std::vector<uint8_t> reply(waiting);
    returned = 0;
    if (!DeviceIoControl(handle.get(), code(Request::Read), &dev, 1, reply.data(), waiting, &returned, nullptr)) {
      result.error = "REQ_READ failed (error " + std::to_string(GetLastError()) + ")";
      continue;
    }
    // The read may return fewer bytes than the length reported before it.
    reply.resize(returned);
    result.reply = reply;
    // A model reply is exactly 10 bytes, 0x01, eight characters and 0x0D; the model keeps the
    // middle eight, and the error left by an earlier attempt is cleared.
    if (reply.size() == 10 && reply.front() == 0x01 && reply.back() == 0x0D) {
      result.answered = true;
      result.model.assign(reply.begin() + 1, reply.end() - 1);
      result.error.clear();
      return result;
    }
    result.error = "unexpected reply: " + hex(reply);
  }
  // After four failed attempts, error holds the last attempt's reason and reply holds the last
  // bytes read, if any were read.
  return result;
}

namespace {

// Any std::exception, such as a socket failure or a JSON parse error, becomes the error text
// instead of leaving this function.
ProbeResult probe_on_control_socket(const std::filesystem::path& socket, std::chrono::milliseconds timeout) {
  ProbeResult result;
  try {
    const auto answer = nlohmann::json::parse(control_round_trip(socket, R"({"cmd":"probe"})", timeout));
    // ok false gives the answer's error or "refused"; ok with answers false gives "no reply", plus
    // the fault when the answer has one.
    if (!answer.value("ok", false)) {
      result.error = answer.value("error", std::string("refused"));
    } else if (!answer.value("answers", false)) {
      result.error = "no reply" + (answer.contains("fault") ? " (fault " + answer.value("fault", std::string()) + ")" : std::string());
    } else {
      result.answered = true;
      result.model = answer.value("model", std::string());
    }
  } catch (const std::exception& e) {
    result.error = e.what();
  }
  return result;
}

}  // namespace

std::vector<ProbeResult> ask_models(const std::filesystem::path& root,
                                    const std::vector<fwemu::ControllerDescription>& controllers,
                                    std::chrono::milliseconds timeout) {
  std::vector<std::future<ProbeResult>> asked;
  asked.reserve(controllers.size());
  // Each controller gets its own thread with the same timeout, so the probes overlap; the results
  // come back in the order of controllers, and get() waits for each one in turn.
  for (const auto& c : controllers)
    asked.push_back(std::async(std::launch::async, probe_on_control_socket, control_socket_path(root, c.name), timeout));
  std::vector<ProbeResult> results;
  results.reserve(asked.size());
  for (auto& answer : asked) results.push_back(answer.get());
  return results;
}

}  // namespace kelc
