/*
 * Plays a device manager whose answers a test scripts. The constructor binds a sequenced-packet
 * Unix socket at the device's socket path and starts one thread running serve until the destructor
 * writes to the stop pipe. serve polls the stop pipe, the listener and every accepted connection.
 * Each message at least one RequestHeader long goes to answer; anything shorter, end of stream
 * included, closes that connection. answer decodes the request code in the chosen numbering,
 * records the request under the mutex for requests() to copy from the test thread, and replies
 * with the script's bytes or a failure header.
 */
#include "scripted_manager.h"

#include <kelc/device_wire.h>
#include <kelc/host.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kelapi::test {

namespace wire = kelc::wire;

ScriptedManager::ScriptedManager(std::string_view device_name, Script script, Numbering numbering)
    : script_(std::move(script)), numbering_(numbering) {
  path_ = kelc::device_socket(device_name).native();
  const std::string& path = path_;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL, which the memcpy copies as its last byte.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // SOCK_SEQPACKET keeps message boundaries, so one recv in serve returns exactly one request.
  listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  // The thread is started only after all four steps succeed; any failure throws with the errno
  // text.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 8) != 0 || ::pipe2(stop_pipe_, O_CLOEXEC) != 0) {
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("cannot serve " + path + ": " + std::strerror(errno));
  }
  thread_ = std::thread([this] { serve(); });
}

ScriptedManager::~ScriptedManager() {
  const char stop = 's';
  // One byte on the stop pipe wakes serve's poll and ends its loop; if that write fails, shutting
  // the listener down is the other way to wake it. The descriptors are closed only after join, so
  // serve never polls a closed one.
  if (::write(stop_pipe_[1], &stop, 1) != 1) ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  ::close(listener_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
  ::unlink(path_.c_str());
}

// A copy is taken under the mutex because answer appends from the serving thread.
std::vector<ScriptedRequest> ScriptedManager::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// One thread: the stop pipe, the listener and every connection in one poll.
void ScriptedManager::serve() {
  // Entries 0 and 1 stay fixed; accepted connections are appended from index 2.
  std::vector<pollfd> watched{{stop_pipe_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
  for (;;) {
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Any event on the stop pipe ends serving before pending connections are read.
    if (watched[0].revents != 0) break;
    if (watched[1].revents & POLLIN) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) watched.push_back({connection, POLLIN, 0});
    }
    // i advances only past a kept entry; erasing shifts the next entry into slot i.
    for (size_t i = 2; i < watched.size();) {
      if (watched[i].revents == 0) {
        ++i;
        continue;
      }
      watched[i].revents = 0;
      std::vector<uint8_t> message(sizeof(wire::RequestHeader) + wire::kMaxPayload);
      const ssize_t size = ::recv(watched[i].fd, message.data(), message.size(), 0);
      // recv gives 0 when the library closed its end and -1 on error; both fall below the header
      // size and take the close path.
      if (size >= static_cast<ssize_t>(sizeof(wire::RequestHeader))) {
        message.resize(static_cast<size_t>(size));
        answer(watched[i].fd, message);
        ++i;
        continue;
      }
      ::close(watched[i].fd);  // closed by the library, or a broken request
      watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  // Only connections are closed here; the listener and the pipe are left to the destructor.
  for (size_t i = 2; i < watched.size(); ++i) ::close(watched[i].fd);
}

void ScriptedManager::answer(int connection, const std::vector<uint8_t>& message) {
  wire::RequestHeader header;
  std::memcpy(&header, message.data(), sizeof header);
  // request_of gives nothing for a code the numbering lacks; the input is every byte after the
  // header.
  ScriptedRequest request{request_of(header.code, numbering_),
                          std::vector<uint8_t>(message.begin() + sizeof header, message.end())};
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  // The script runs on the serving thread, outside the mutex.
  const auto bytes = script_(request);
  // The reply is cut to the request's out_capacity: 10 scripted bytes against a capacity of 4 send
  // count 4 and the first 4 bytes. With no bytes the header carries 0, error 31 and count 0, and
  // no payload follows.
  const uint32_t count = bytes ? static_cast<uint32_t>(std::min<size_t>(bytes->size(), header.out_capacity)) : 0;
  const wire::AnswerHeader reply{wire::kAnswerMagic, bytes ? 1u : 0u, bytes ? 0u : 31u /* ERROR_GEN_FAILURE */,
                                 count};
  std::vector<uint8_t> out(sizeof reply);
  std::memcpy(out.data(), &reply, sizeof reply);
  if (bytes) out.insert(out.end(), bytes->begin(), bytes->begin() + count);
  ::send(connection, out.data(), out.size(), MSG_NOSIGNAL);
}

}  // namespace kelapi::test
