#include "service_control_send.h"

#include <kelc/service_host.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <winsvc.h>

#include "service_control_wire.h"
#include "unix_socket.h"

namespace kelc::detail {

namespace {

// The service control manager's own limit for a handler to answer. Real
// time, also on the virtual clock: the answer is a real event.
constexpr int kAnswerTimeoutMs = 30000;

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

bool wait_for(int fd, short events, int timeout_ms) {
  pollfd entry{fd, events, 0};
  int ready;
  do {
    ready = ::poll(&entry, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  return ready == 1 && (entry.revents & events) != 0;
}

}  // namespace

DWORD send_service_control(std::string_view service_name, DWORD control) {
  const Socket socket(connect_seqpacket_nonblocking(service_control_socket(service_name)));
  if (socket.fd() < 0) return errno == EAGAIN ? DWORD{ERROR_SERVICE_CANNOT_ACCEPT_CTRL} : DWORD{ERROR_SERVICE_NOT_ACTIVE};

  const ServiceControlRequest request{kServiceControlMagic, control};
  if (!wait_for(socket.fd(), POLLOUT, kAnswerTimeoutMs) ||
      ::send(socket.fd(), &request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) {
    return ERROR_SERVICE_NOT_ACTIVE;
  }
  if (!wait_for(socket.fd(), POLLIN, kAnswerTimeoutMs)) return ERROR_SERVICE_REQUEST_TIMEOUT;
  ServiceControlAnswer answer;
  ssize_t size;
  do {
    size = ::recv(socket.fd(), &answer, sizeof answer, 0);
  } while (size < 0 && errno == EINTR);
  // A service that went away while handling it answers nothing.
  if (size != static_cast<ssize_t>(sizeof answer) || answer.magic != kServiceControlMagic)
    return ERROR_SERVICE_NOT_ACTIVE;
  return answer.error;
}

}  // namespace kelc::detail
