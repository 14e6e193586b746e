// The raw command channel: command frames to a controller through its
// manager, and the bytes the controller sent back, as the manager buffered
// them. The channel keeps count of the replies still owed (owed_replies.h),
// so that no reply on its way answers a frame written after it.
#include <kelapi/kelapi.h>

#include <kelc/device_wire.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "manager_request.h"
#include "owed_replies.h"
#include "packed_input.h"

namespace kelapi {
namespace {
constexpr int kMaxFrameLength = 255;
}  // namespace
}  // namespace kelapi

extern "C" int WINAPI WriteBuffer(int handle, const char* data, int length) {
  using namespace kelapi;
  const auto controller = controller_of(handle);
  if (!controller || data == nullptr || length <= 0 || length > kMaxFrameLength) return 0;
  // The request is the device number followed by the frame; this transient
  // buffer is the library's only heap allocation on the channel.
  const size_t size = static_cast<size_t>(length) + 1;
  std::unique_ptr<uint8_t[]> request;
  try {
    request = std::make_unique<uint8_t[]>(size);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const std::span<const char> frame{data, static_cast<size_t>(length)};
  settle_before_write(handle, *controller, frame);
  request[0] = controller->device;
  std::memcpy(request.get() + 1, data, static_cast<size_t>(length));
  const Reply reply = send_request(*controller, Request::Write, {request.get(), size}, {});
  if (!reply.ok) return 0;
  note_written(*controller, frame);
  return 1;
}

extern "C" int WINAPI ReadBuffer(int handle, char* buffer, int size) {
  using namespace kelapi;
  const auto controller = controller_of(handle);
  if (!controller || buffer == nullptr || size <= 0) return 0;
  // No manager holds more than one request's payload; a larger buffer just
  // has room to spare.
  const size_t capacity = std::min<size_t>(static_cast<size_t>(size), kelc::wire::kMaxPayload);
  const auto input = PackedInput<1>{}.u8(controller->device);
  const Reply reply = send_request(*controller, Request::Read, input.bytes(),
                                   {reinterpret_cast<uint8_t*>(buffer), capacity},
                                   Output::CallersBuffer);
  note_read(*controller, {buffer, std::min<size_t>(reply.count, capacity)});
  return static_cast<int>(reply.count);
}

extern "C" UINT WINAPI ReadLength(int handle) {
  using namespace kelapi;
  const auto controller = controller_of(handle);
  if (!controller) return 0;
  const auto input = PackedInput<1>{}.u8(controller->device);
  uint8_t count[4] = {};
  const Reply reply = send_request(*controller, Request::ReadLength, input.bytes(), count);
  if (reply.count != sizeof count) return 0;
  return static_cast<UINT>(count[0]) | static_cast<UINT>(count[1]) << 8 |
         static_cast<UINT>(count[2]) << 16 | static_cast<UINT>(count[3]) << 24;
}

extern "C" int WINAPI FlushReadBuffer(int handle) {
  using namespace kelapi;
  const auto controller = controller_of(handle);
  if (!controller) return 0;
  drain_before_flush(handle, *controller);
  const auto input = PackedInput<1>{}.u8(controller->device);
  return send_request(*controller, Request::FlushRead, input.bytes(), {}).ok ? 1 : 0;
}

extern "C" int WINAPI IsPenUp(int handle) {
  using namespace kelapi;
  const auto controller = controller_of(handle);
  if (!controller) return 0;
  const auto input = PackedInput<1>{}.u8(controller->device);
  uint8_t flag = 0;
  const Reply reply = send_request(*controller, Request::IsPenUp, input.bytes(), {&flag, 1});
  return status_ok(reply, {&flag, 1}) ? 1 : 0;
}
