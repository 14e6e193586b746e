/*
 * Carries out the command-frame exchanges declared in exchange.h. Each one flushes the read side,
 * writes the frame, sleeps a fixed time and waits for any owed reply before reading into the
 * caller's buffer. The variants differ only in how many bytes they ask for and what they report
 * back.
 */
#include "exchange.h"

#include <kelapi/kelapi.h>

#include <algorithm>

#include "owed_replies.h"

namespace kelapi {
namespace {

int write_frame(int handle, std::span<const char> frame) {
  return WriteBuffer(handle, frame.data(), static_cast<int>(frame.size()));
}

// Clears the start of the reply buffer, then reads at most what fits in it.
int read_reply(int handle, std::span<char> reply, size_t wanted) {
  // Up to four leading bytes are zeroed, so a short or empty read leaves no earlier reply there. A
  // buffer smaller than four bytes is cleared whole.
  std::fill_n(reply.begin(), std::min<size_t>(4, reply.size()), '\0');
  // The read is capped at the buffer size, so a larger wanted count cannot overrun it.
  const size_t size = std::min(wanted, reply.size());
  return ReadBuffer(handle, reply.data(), static_cast<int>(size));
}

}  // namespace

void SendWake(int handle) {
  constexpr CommandFrame wake{"Z"};
  write_frame(handle, wake.bytes());
  Sleep(kWakeSleepMs);
}

std::optional<size_t> ExchangeFrame(int handle, std::span<const char> frame, std::span<char> reply) {
  FlushReadBuffer(handle);
  write_frame(handle, frame);
  Sleep(kExchangeSleepMs);
  await_owed_reply(handle);
  const UINT waiting = ReadLength(handle);
  if (waiting > kMaxReply) {  // garbage, not a reply
    FlushReadBuffer(handle);
    return std::nullopt;
  }
  const int read = read_reply(handle, reply, waiting);
  // A count of 2 or less is treated as no reply at all.
  if (read > 2) return static_cast<size_t>(read);
  return std::nullopt;
}

int ExchangeFrameAnyLength(int handle, std::span<const char> frame, std::span<char> reply,
                           unsigned read_length) {
  FlushReadBuffer(handle);
  write_frame(handle, frame);
  Sleep(kExchangeSleepMs);
  await_owed_reply(handle);
  // With read_length 0, the count the channel reports as waiting is read, still capped by
  // read_reply.
  const size_t wanted = read_length != 0 ? read_length : ReadLength(handle);
  return read_reply(handle, reply, wanted);
}

int ExchangeFixedRead(int handle, std::span<const char> frame, std::span<char> reply,
                      unsigned read_length) {
  FlushReadBuffer(handle);
  if (write_frame(handle, frame) == 0) return 0;
  Sleep(kExchangeSleepMs);
  await_owed_reply(handle);
  read_reply(handle, reply, read_length);
  return 1;
}

}  // namespace kelapi
