// Talks to a running manager the way its callers do: CreateFileA and
// DeviceIoControl of the host, or, for framing faults, a raw socket.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kelapi/request_codes.h"
#include "kelc/device_wire.h"

namespace drivers_test {
// The library's exchange wait: a prompt controller has answered by then.
inline constexpr uint64_t kReplyWaitMs = 50;
}  // namespace drivers_test

namespace drivers_test {

using Bytes = std::vector<uint8_t>;

struct Reply {
  bool ok = false;
  DWORD error = 0;
  Bytes out;
};

class ManagerClient {
 public:
  explicit ManagerClient(const char* device = "\\\\.\\NvtUsbMgr",
                         kelapi::Numbering numbering = kelapi::Numbering::Current);
  ~ManagerClient();
  ManagerClient(const ManagerClient&) = delete;
  ManagerClient& operator=(const ManagerClient&) = delete;

  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
  uint32_t code(kelapi::Request request) const;

  Reply call(kelapi::Request request, Bytes input, DWORD capacity = 0);
  Reply call_code(uint32_t code, Bytes input, DWORD capacity);

  // The raw channel.
  Reply write(uint8_t dev, std::string_view frame);
  uint32_t read_length(uint8_t dev);
  std::string read(uint8_t dev, DWORD capacity);
  // Flush, write the frame, wait kReplyWaitMs, read whatever is waiting.
  std::string exchange(uint8_t dev, std::string_view frame);

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  kelapi::Numbering numbering_;
};

// A frame: 0x01, the command text, 0x0D.
std::string frame(std::string_view command);
Bytes u32_bytes(uint32_t value);
Bytes concat(std::initializer_list<Bytes> parts);

// One connection to a manager's device socket that sends any bytes.
class RawConnection {
 public:
  explicit RawConnection(const std::filesystem::path& socket);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool send(std::span<const uint8_t> message);
  // The next answer; empty when the manager closed the connection.
  std::optional<std::pair<kelc::wire::AnswerHeader, Bytes>> receive();
  void close();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// A request message: header then input; in_length from the input unless given.
Bytes request_message(uint32_t code, Bytes input, uint32_t out_capacity, uint32_t magic = kelc::wire::kRequestMagic,
                      std::optional<uint32_t> in_length = std::nullopt);

// Asks for device 0's report mode on a raw connection: the answer's bytes
// when it succeeded, nothing when the connection closed or the request failed.
std::optional<Bytes> report_mode_on(RawConnection& connection);

// A REG_DWORD under HKEY_LOCAL_MACHINE; nothing when missing or of another type.
std::optional<uint32_t> registry_dword(const std::string& key_path, const char* name);

// One request on a controller's control socket.
nlohmann::json control(const std::filesystem::path& root, std::string_view controller, const nlohmann::json& request);

}  // namespace drivers_test
