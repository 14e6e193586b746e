// ServiceControlServer: a running Win32 service answering control codes on
// its socket.
#include <kelc/host.h>
#include <kelc/service_host.h>
#include <kelc/socket_access.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <winsvc.h>

#include "service_config.h"
#include "service_control_wire.h"
#include "unix_socket.h"

namespace kelc {

namespace {

// A caller connects and sends at once; one that does not is dropped after
// this long so the service keeps serving everybody else.
constexpr int kRequestWaitMs = 1000;
constexpr DWORD kHandlerFailed = 1064;  // ERROR_EXCEPTION_IN_SERVICE

// Polls one descriptor for input and retries when a signal interrupts poll; a timeout (poll
// returning 0) or any other error gives false.
bool wait_readable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&entry, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  return ready == 1;
}

// Owns an accepted socket and closes it when serve_one returns by any path; copying is deleted so
// the descriptor is closed exactly once.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::filesystem::path service_control_socket(std::string_view service_name) {
  return run_dir() / "svc" / std::string(service_name);
}

ServiceControlServer::ServiceControlServer(std::string_view service_name, Handler handler)
    : handler_(std::move(handler)) {
  if (!detail::valid_service_name(service_name))
    throw std::system_error(EINVAL, std::generic_category(), "not a service name");
  path_ = service_control_socket(service_name);
  std::error_code ec;
  // The error from making the folder is not looked at; only the listen result below decides
  // whether construction throws.
  create_folders(path_.parent_path(), ec);
  listener_ = detail::listen_seqpacket(path_);
  if (listener_ < 0)
    throw std::system_error(errno, std::generic_category(), "cannot serve " + path_.native());
}

ServiceControlServer::~ServiceControlServer() {
  ::close(listener_);
  ::unlink(path_.c_str());
}

// Serves one caller: accept, peer check, wait up to kRequestWaitMs for the request, run the
// handler, send one answer. Returns false whenever the caller is dropped or the answer is not
// fully sent.
bool ServiceControlServer::serve_one() {
  const int accepted = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (accepted < 0) return false;
  const Connection connection(accepted);
  // A caller whose peer check fails is dropped here without an answer; its socket is still closed
  // by Connection.
  if (!peer_is_trusted(connection.fd())) return false;
  if (!wait_readable(connection.fd(), kRequestWaitMs)) return false;
  detail::ServiceControlRequest request;
  // A shorter message or one without the magic drops the caller without any answer, so it sees no
  // error code at all.
  const ssize_t size = ::recv(connection.fd(), &request, sizeof request, 0);
  if (size != static_cast<ssize_t>(sizeof request) || request.magic != detail::kServiceControlMagic) return false;

  detail::ServiceControlAnswer answer;
  // Codes outside 128..255 never reach the handler, even when one is installed; they are answered
  // with ERROR_INVALID_SERVICE_CONTROL.
  if (!detail::is_user_control(request.control)) {
    answer.error = ERROR_INVALID_SERVICE_CONTROL;
  } else {
    try {
      // A server built with an empty handler answers every user code as invalid; any exception the
      // handler throws becomes kHandlerFailed, so none escapes serve_one.
      answer.error = handler_ ? handler_(request.control) : DWORD{ERROR_INVALID_SERVICE_CONTROL};
    } catch (...) {
      answer.error = kHandlerFailed;
    }
  }
  // MSG_NOSIGNAL means a caller that hung up before the answer gives a failed send and a false
  // result, not a SIGPIPE that would end the service.
  return ::send(connection.fd(), &answer, sizeof answer, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof answer);
}

}  // namespace kelc
