// The framing of one DeviceIoControl between a client handle and a device
// manager. Each request and each answer is one SOCK_SEQPACKET message on the
// Unix socket root/run/dev/<Name>.
#pragma once

#include <cstdint>

namespace kelc::wire {

inline constexpr uint32_t kRequestMagic = 0x4B494F31;  // "KIO1"
inline constexpr uint32_t kAnswerMagic = 0x4B494F32;   // "KIO2"
// Largest input or output a request may carry; larger ones are refused.
inline constexpr uint32_t kMaxPayload = 64 * 1024;

#pragma pack(push, 1)
struct RequestHeader {
  uint32_t magic;        // kRequestMagic
  uint32_t code;         // the I/O control code
  uint32_t out_capacity; // size of the caller's output buffer
  uint32_t in_length;    // number of input bytes following the header
};
struct AnswerHeader {
  uint32_t magic;           // kAnswerMagic
  uint32_t ok;              // the DeviceIoControl result (0 or 1)
  uint32_t error;           // last error to set when ok == 0
  uint32_t bytes_returned;  // output bytes following the header (<= out_capacity)
};
#pragma pack(pop)

}  // namespace kelc::wire
