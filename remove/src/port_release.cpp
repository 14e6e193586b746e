/*
 * Opens the RS232 device manager. For each of ten device slots that reports a COM port, it tells
 * the controller to stop reporting and then asks the manager to release the port. Requests go
 * through DeviceIoControl with codes from the kelapi request table, and only their returned byte
 * counts are used.
 */
#include "port_release.h"

#include <kelapi/request_codes.h>

#include <windows.h>

#include "trace.h"

namespace remover {

namespace {

constexpr BYTE kDeviceCount = 10;
constexpr int kStopRounds = 10;
constexpr DWORD kReplyWaitMs = 50;

// Dereferences the lookup unchecked, so every request used here must have a code in the current
// numbering.
DWORD code(kelapi::Request request) {
  return *kelapi::code_of(request, kelapi::Numbering::Current);
}

class Manager {
 public:
  Manager()
      : handle_(CreateFileA("\\\\.\\NvtRs232D", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr)) {}
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;
  ~Manager() {
    if (open()) CloseHandle(handle_);
  }
  bool open() const { return handle_ != INVALID_HANDLE_VALUE; }

  DWORD request(kelapi::Request request, const BYTE* input, DWORD input_size, BYTE* output,
                DWORD output_size) {
    // Bytes written to output; 0 when the call returns nothing.
    DWORD returned = 0;
    DeviceIoControl(handle_, code(request), const_cast<BYTE*>(input), input_size, output,
                    output_size, &returned, nullptr);
    return returned;
  }

 private:
  HANDLE handle_;
};

// Stops the controller's reporting ("MI") so the port goes quiet, then
// releases it whether or not the controller answered.
void release_device(Manager& manager, BYTE device) {
  // Makes up to ten tries. Each try flushes pending input, sends the stop frame, waits 50 ms and
  // reads up to three reply bytes. It stops early on a full three-byte reply or when the second
  // byte is '0'.
  for (int round = 0; round < kStopRounds; ++round) {
    manager.request(kelapi::Request::FlushRead, &device, 1, nullptr, 0);
    const BYTE frame[] = {device, 0x01, 'M', 'I', 0x0D};
    manager.request(kelapi::Request::Write, frame, sizeof frame, nullptr, 0);
    Sleep(kReplyWaitMs);
    BYTE reply[3] = {};
    const DWORD read = manager.request(kelapi::Request::Read, &device, 1, reply, sizeof reply);
    if (read == 3 || reply[1] == '0') break;
  }
  // The release is sent even when every round went unanswered.
  manager.request(kelapi::Request::ReleaseComPort, &device, 1, nullptr, 0);
}

}  // namespace

bool release_com_ports() {
  Manager manager;
  if (!manager.open()) return false;
  // Slots 0 to 9, each asked with its number and a zero byte.
  for (BYTE device = 0; device < kDeviceCount; ++device) {
    const BYTE input[2] = {device, 0};
    BYTE port[8] = {};
    manager.request(kelapi::Request::GetComPort, input, sizeof input, port, sizeof port);
    // A slot is released only when the reply starts with a nonzero byte. A request that returns
    // nothing leaves the buffer zeroed, and the slot is skipped.
    if (port[0] != 0) {
      trace("release com port");
      release_device(manager, device);
    }
  }
  // True once the manager has opened, whatever the individual requests did.
  return true;
}

}  // namespace remover
