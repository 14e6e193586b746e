// Control devices: CreateFileA("\\.\Name") connects to the manager's
// SOCK_SEQPACKET socket root/run/dev/Name; each DeviceIoControl is one
// request message and one answer message (kelc/device_wire.h).
#include <kelc/device_wire.h>
#include <kelc/host.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "c_boundary.h"
#include "handle_values.h"
#include "unix_socket.h"

namespace {

namespace wire = kelc::wire;

// How long a request may wait for the manager to take it and answer. A
// manager that is stopped or wedged fails the call with ERROR_SEM_TIMEOUT,
// as a Windows device request that timed out does, instead of hanging its
// caller for ever. KELC_DEVICE_TIMEOUT_MS overrides it (milliseconds).
constexpr int kDefaultRequestTimeoutMs = 20000;

int request_timeout_ms() {
  if (const char* text = std::getenv("KELC_DEVICE_TIMEOUT_MS")) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && value > 0 && value <= 24L * 3600 * 1000) return static_cast<int>(value);
  }
  return kDefaultRequestTimeoutMs;
}

using Deadline = std::chrono::steady_clock::time_point;

// Waits until fd is ready for events or the deadline passes (real time: a
// virtual clock must not make a live manager look late).
bool wait_ready(int fd, short events, Deadline deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, events, 0};
    const int n = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return true;  // the call that follows reports the error
  }
}

int connect_device(const std::filesystem::path& path, Deadline deadline);

class DeviceConnection {
 public:
  DeviceConnection(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  DeviceConnection(const DeviceConnection&) = delete;
  DeviceConnection& operator=(const DeviceConnection&) = delete;
  ~DeviceConnection() {
    if (fd_ >= 0) ::close(fd_);
  }

  // One request and its answer, never interleaved with another thread's.
  BOOL control(DWORD code, std::span<const std::byte> input, LPVOID output, DWORD output_size,
               DWORD& bytes_returned);

 private:
  bool send_request(DWORD code, std::span<const std::byte> input, DWORD output_size, Deadline deadline);
  // After a time-out the answer may still come; a fresh connection makes
  // sure it can never be taken for the answer to a later request.
  void abandon_connection() {
    ::close(fd_);
    fd_ = -1;
  }

  std::mutex mutex_;
  int fd_;
  std::filesystem::path path_;
  std::vector<std::byte> answer_buffer_;
  bool broken_ = false;  // the manager went away; later requests fail at once
};

bool DeviceConnection::send_request(DWORD code, std::span<const std::byte> input,
                                    DWORD output_size, Deadline deadline) {
  const wire::RequestHeader header{wire::kRequestMagic, code, output_size,
                                   static_cast<uint32_t>(input.size())};
  std::vector<std::byte> message(sizeof header + input.size());
  std::memcpy(message.data(), &header, sizeof header);
  if (!input.empty()) std::memcpy(message.data() + sizeof header, input.data(), input.size());
  for (;;) {
    ssize_t sent = ::send(fd_, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent == static_cast<ssize_t>(message.size())) return true;
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (wait_ready(fd_, POLLOUT, deadline)) continue;
      errno = ETIMEDOUT;
    }
    return false;
  }
}

BOOL DeviceConnection::control(DWORD code, std::span<const std::byte> input, LPVOID output,
                               DWORD output_size, DWORD& bytes_returned) {
  std::lock_guard lock(mutex_);
  bytes_returned = 0;
  const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(request_timeout_ms());
  if (!broken_ && fd_ < 0) {
    fd_ = connect_device(path_, deadline);
    if (fd_ < 0 && errno == ETIMEDOUT) {
      SetLastError(ERROR_SEM_TIMEOUT);
      return FALSE;
    }
  }
  if (broken_ || fd_ < 0) {
    broken_ = true;
    SetLastError(ERROR_BROKEN_PIPE);
    return FALSE;
  }
  if (!send_request(code, input, output_size, deadline)) {
    if (errno == ETIMEDOUT) {
      abandon_connection();
      SetLastError(ERROR_SEM_TIMEOUT);
      return FALSE;
    }
    broken_ = true;
    SetLastError(ERROR_BROKEN_PIPE);
    return FALSE;
  }

  std::vector<std::byte>& answer = answer_buffer_;
  answer.resize(sizeof(wire::AnswerHeader) + wire::kMaxPayload);
  iovec part{answer.data(), answer.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  if (!wait_ready(fd_, POLLIN, deadline)) {
    abandon_connection();
    SetLastError(ERROR_SEM_TIMEOUT);
    return FALSE;
  }
  ssize_t received;
  do {
    received = ::recvmsg(fd_, &message, 0);
  } while (received < 0 && errno == EINTR);
  if (received <= 0) {  // 0: the manager closed its end
    broken_ = true;
    SetLastError(ERROR_BROKEN_PIPE);
    return FALSE;
  }

  wire::AnswerHeader header{};
  if ((message.msg_flags & MSG_TRUNC) != 0 || static_cast<size_t>(received) < sizeof header) {
    SetLastError(ERROR_IO_DEVICE);
    return FALSE;
  }
  std::memcpy(&header, answer.data(), sizeof header);
  const size_t payload = static_cast<size_t>(received) - sizeof header;
  // A malformed answer writes nothing into the caller's buffer.
  if (header.magic != wire::kAnswerMagic || header.bytes_returned != payload ||
      header.bytes_returned > output_size || header.ok > 1) {
    SetLastError(ERROR_IO_DEVICE);
    return FALSE;
  }
  // As on Windows, a failed request hands back no output, except the
  // "more data" warning, which comes with the part that fitted.
  if (header.ok == 0 && header.error != ERROR_MORE_DATA) {
    SetLastError(header.error);
    return FALSE;
  }
  if (payload > 0) std::memcpy(output, answer.data() + sizeof header, payload);
  bytes_returned = header.bytes_returned;
  if (header.ok == 0) {
    SetLastError(header.error);
    return FALSE;
  }
  return TRUE;
}

std::mutex table_mutex;
std::map<uintptr_t, std::shared_ptr<DeviceConnection>>& device_table() {
  static std::map<uintptr_t, std::shared_ptr<DeviceConnection>> table;
  return table;
}

std::shared_ptr<DeviceConnection> find_device(HANDLE handle) {
  std::lock_guard lock(table_mutex);
  auto& table = device_table();
  auto it = table.find(reinterpret_cast<uintptr_t>(handle));
  return it == table.end() ? nullptr : it->second;
}

// Connects to the manager's socket. A manager whose backlog is full (stopped
// or flooded) is tried again every few milliseconds until the deadline, never
// waited for without end. -1 with errno (ETIMEDOUT: still full) on failure.
int connect_device(const std::filesystem::path& path, Deadline deadline) {
  for (;;) {
    const int fd = kelc::detail::connect_seqpacket_nonblocking(path);
    if (fd >= 0 || errno != EAGAIN) return fd;
    if (std::chrono::steady_clock::now() >= deadline) {
      errno = ETIMEDOUT;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// "\\.\Name" names the control device Name; anything else is not a device.
std::optional<std::string_view> device_name(std::string_view file_name) {
  constexpr std::string_view prefix = "\\\\.\\";
  if (!file_name.starts_with(prefix)) return std::nullopt;
  file_name.remove_prefix(prefix.size());
  if (file_name.empty() || file_name == "." || file_name == ".." ||
      file_name.find_first_of("\\/") != std::string_view::npos) {
    return std::nullopt;
  }
  return file_name;
}

}  // namespace

extern "C" {

KELC_HOST_API HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD, DWORD, LPSECURITY_ATTRIBUTES,
                                        DWORD, DWORD, HANDLE) {
  return kelc::detail::guarded(INVALID_HANDLE_VALUE, [&]() -> HANDLE {
    if (lpFileName == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
    auto name = device_name(lpFileName);
    if (!name) {
      SetLastError(std::string_view(lpFileName).starts_with("\\\\.\\") ? ERROR_FILE_NOT_FOUND
                                                                      : ERROR_NOT_SUPPORTED);
      return INVALID_HANDLE_VALUE;
    }
    const auto socket = kelc::device_socket(*name);
    const int fd = connect_device(
        socket, std::chrono::steady_clock::now() + std::chrono::milliseconds(request_timeout_ms()));
    if (fd < 0) {
      SetLastError(errno == ETIMEDOUT ? ERROR_SEM_TIMEOUT : ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    auto connection = std::make_shared<DeviceConnection>(fd, socket);
    const uintptr_t value = kelc::detail::next_handle_value();
    std::lock_guard lock(table_mutex);
    device_table().emplace(value, std::move(connection));
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(value);
  });
}

KELC_HOST_API BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer,
                                          DWORD nInBufferSize, LPVOID lpOutBuffer,
                                          DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                                          LPOVERLAPPED lpOverlapped) {
  if (lpBytesReturned != nullptr) *lpBytesReturned = 0;
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    if (lpOverlapped != nullptr) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    if (nInBufferSize > kelc::wire::kMaxPayload || nOutBufferSize > kelc::wire::kMaxPayload ||
        (lpInBuffer == nullptr && nInBufferSize != 0) ||
        (lpOutBuffer == nullptr && nOutBufferSize != 0)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    auto connection = find_device(hDevice);
    if (!connection) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    DWORD returned = 0;
    const std::span input(static_cast<const std::byte*>(lpInBuffer), nInBufferSize);
    BOOL ok = connection->control(dwIoControlCode, input, lpOutBuffer, nOutBufferSize, returned);
    if (lpBytesReturned != nullptr) *lpBytesReturned = returned;
    return ok;
  });
}

KELC_HOST_API BOOL WINAPI CloseHandle(HANDLE hObject) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    std::shared_ptr<DeviceConnection> closing;  // released outside the table lock
    {
      std::lock_guard lock(table_mutex);
      auto& table = device_table();
      auto it = table.find(reinterpret_cast<uintptr_t>(hObject));
      if (it == table.end()) {
        if (kelc::detail::close_kernel_object(reinterpret_cast<uintptr_t>(hObject))) return TRUE;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
      }
      closing = std::move(it->second);
      table.erase(it);
    }
    return TRUE;
  });
}

}  // extern "C"
