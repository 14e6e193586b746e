/*
 * Serves the control socket of a linked controller. The listener accepts local clients, and each
 * message is handed to the firmware model. Whatever the model then reports is pumped through the
 * session before the reply goes back. Clients are kept in clients_ by descriptor number, so
 * erasing an entry ends that client. The shared buffer_ holds one request at a time, read and
 * answered within a single serve call.
 */
#include "control_socket.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <system_error>

#include <nlohmann/json.hpp>

#include "fwemu/controller.h"
#include "kelc/host.h"
#include "unix_socket.h"

namespace nvtmgr {
namespace {

constexpr mode_t kSocketMode = 0660;
constexpr size_t kMaxRequest = 64 * 1024;

nlohmann::json manager_view(const ControllerSession& session) {
  const PointerInput& p = session.pointer();
  return {{"reporting", session.reporting()},
          {"pen_up", session.pen_up()},
          {"pointer_reports", p.reports},
          {"last_point", {{"x", p.last_x}, {"y", p.last_y}, {"down", p.last_down}}},
          {"read_waiting", session.read_buffer().size()}};
}

}  // namespace

ControlSocket::ControlSocket(EventLoop& loop, ControllerSession& session, fwemu::Controller& model,
                             std::filesystem::path socket_path)
    : loop_(loop),
      session_(session),
      model_(model),
      socket_path_(std::move(socket_path)),
      listener_(listen_seqpacket(socket_path_, kSocketMode)),
      buffer_(kMaxRequest) {
  listener_watch_ = loop_.watch(listener_.get(), EPOLLIN, [this](uint32_t) { accept_clients(); });
}

// Client watches and descriptors go first, then the listener's watch before the listener. No watch
// outlives the descriptor it names, and the socket path is unlinked last.
ControlSocket::~ControlSocket() {
  clients_.clear();
  listener_watch_.reset();
  listener_.reset();
  ::unlink(socket_path_.c_str());
}

void ControlSocket::accept_clients() {
  // Takes every pending connection in one pass. A peer that fails peer_is_trusted is dropped at
  // once by the continue.
  while (UniqueFd fd = accept_connection(listener_.get())) {
    if (!peer_is_trusted(fd.get())) continue;
    // The number is copied before fd moves into client. It keys clients_ and is captured by the
    // callback, which finds the client by it.
    const int number = fd.get();
    Client client{std::move(fd), {}};
    try {
      client.watch = loop_.watch(number, EPOLLIN | EPOLLRDHUP, [this, number](uint32_t events) { serve(number, events); });
    } catch (const std::system_error&) {
      continue;  // no room to watch it: turned away, the others are served on
    }
    clients_[number] = std::move(client);
  }
}

std::string ControlSocket::answer(std::string_view request) {
  std::string reply;
  try {
    // A request the model rejects is answered as {"ok":false} with the exception text, and nothing
    // is pumped.
    reply = fwemu::handle_control_request(model_, request, kelc::now_ms());
  } catch (const std::exception& e) {
    return nlohmann::json{{"ok", false}, {"error", e.what()}}.dump();
  }
  // A touch or tap is reported by the controller right away; route it now.
  session_.pump();
  const auto parsed_request = nlohmann::json::parse(request, nullptr, false);
  // Only a "status" request whose reply parses to an object gets the "manager" field. An
  // unparsable request or reply is returned as the model gave it.
  if (parsed_request.is_object() && parsed_request.value("cmd", "") == "status") {
    auto parsed_reply = nlohmann::json::parse(reply, nullptr, false);
    if (parsed_reply.is_object()) {
      parsed_reply["manager"] = manager_view(session_);
      reply = parsed_reply.dump();
    }
  }
  return reply;
}

void ControlSocket::serve(int fd, uint32_t events) {
  const Received received = receive_message(fd, buffer_);
  // A closed peer is forgotten. An empty read also ends the client when it comes with a hang-up or
  // error; otherwise the wakeup is ignored.
  if (received.kind == Received::Kind::Closed) {
    clients_.erase(fd);
    return;
  }
  if (received.kind == Received::Kind::Nothing) {
    if (events & (EPOLLHUP | EPOLLERR | EPOLLRDHUP)) clients_.erase(fd);
    return;
  }
  // A request that did not fit the 64 KiB buffer gets an error reply and is never parsed.
  const std::string reply =
      received.truncated ? std::string(R"({"ok":false,"error":"request too large"})")
                         : answer(std::string_view(reinterpret_cast<const char*>(buffer_.data()), received.size));
  // A failed send ends the client.
  if (!send_message(fd, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(reply.data()), reply.size())))
    clients_.erase(fd);
}

}  // namespace nvtmgr
