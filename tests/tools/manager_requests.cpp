/*
 * Sends driver requests to a device manager the way the library lays them out. manager_request
 * opens the device, issues one DeviceIoControl with the request's current numbering, and returns
 * the output trimmed to what came back. exchange_frame chains four such requests into one command
 * exchange: flush, write, length, read. pen_up reads a single flag byte. Each request opens and
 * closes its own handle, so no state is shared between calls.
 */
#include "manager_requests.h"

#include <windows.h>

namespace kelc::test {

std::optional<std::vector<uint8_t>> manager_request(const std::string& device, kelapi::Request request,
                                                    const std::vector<uint8_t>& input, uint32_t out_capacity) {
  const HANDLE handle = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  // The input is copied because DeviceIoControl takes a non-const input pointer.
  std::vector<uint8_t> in = input;
  std::vector<uint8_t> out(out_capacity);
  DWORD returned = 0;
  // With zero output capacity, a null output buffer is passed.
  const BOOL ok = DeviceIoControl(handle, *kelapi::code_of(request, kelapi::Numbering::Current), in.data(),
                                  static_cast<DWORD>(in.size()), out_capacity ? out.data() : nullptr, out_capacity,
                                  &returned, nullptr);
  CloseHandle(handle);
  if (!ok) return std::nullopt;
  // Trims the buffer to the byte count the manager reported.
  out.resize(returned);
  return out;
}

std::vector<uint8_t> exchange_frame(const std::string& device, uint8_t dev, const std::string& command) {
  using kelapi::Request;
  // Drops stale reply bytes first, so only the answer to this command is read; a failure of this
  // step is ignored.
  manager_request(device, Request::FlushRead, {dev}, 0);
  // Frame layout: device number, 0x01, the command text, then a carriage return. "UT" for device 0
  // gives 00 01 55 54 0D.
  std::vector<uint8_t> write{dev, 0x01};
  write.insert(write.end(), command.begin(), command.end());
  write.push_back(0x0D);
  if (!manager_request(device, Request::Write, write, 0)) return {};
  Sleep(50);
  const auto length = manager_request(device, Request::ReadLength, {dev}, 4);
  if (!length || length->size() != 4) return {};
  // Little-endian assembly: the bytes 06 00 00 00 give 6.
  const uint32_t waiting = static_cast<uint32_t>((*length)[0]) | static_cast<uint32_t>((*length)[1]) << 8 |
                           static_cast<uint32_t>((*length)[2]) << 16 | static_cast<uint32_t>((*length)[3]) << 24;
  if (waiting == 0) return {};
  // Reads exactly the announced count; a failed read yields an empty reply.
  return manager_request(device, Request::Read, {dev}, waiting).value_or(std::vector<uint8_t>{});
}

std::optional<bool> pen_up(const std::string& device, uint8_t dev) {
  const auto flag = manager_request(device, kelapi::Request::IsPenUp, {dev}, 1);
  if (!flag || flag->size() != 1) return std::nullopt;
  // Only the byte value 1 counts as the pen being up.
  return (*flag)[0] == 1;
}

}  // namespace kelc::test
