#include "request_server.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "kelc/device_wire.h"
#include "unix_socket.h"

namespace nvtmgr {
namespace {

using kelc::wire::AnswerHeader;
using kelc::wire::kMaxPayload;
using kelc::wire::RequestHeader;

constexpr mode_t kSocketMode = 0660;

}  // namespace

RequestServer::RequestServer(EventLoop& loop, Manager& manager, std::filesystem::path socket_path)
    : loop_(loop),
      manager_(manager),
      table_(manager.numbering()),
      socket_path_(std::move(socket_path)),
      listener_(listen_seqpacket(socket_path_, kSocketMode)),
      buffer_(sizeof(RequestHeader) + kMaxPayload),
      spare_(open_spare()) {
  listener_watch_ = loop_.watch(listener_.get(), EPOLLIN, [this](uint32_t) { accept_clients(); });
}

RequestServer::~RequestServer() {
  clients_.clear();
  listener_watch_.reset();
  listener_.reset();
  ::unlink(socket_path_.c_str());
}

void RequestServer::accept_clients() {
  for (;;) {
    UniqueFd fd = accept_connection(listener_.get());
    if (!fd) {
      if (errno == EMFILE || errno == ENFILE) turn_away_waiting_caller();
      return;
    }
    if (!peer_is_trusted(fd.get())) continue;  // closed as it goes out of scope
    const int number = fd.get();
    Client client{std::move(fd), {}, next_client_id_++};
    try {
      client.watch = loop_.watch(number, EPOLLIN | EPOLLRDHUP, [this, number](uint32_t events) { serve(number, events); });
    } catch (const std::system_error&) {
      continue;  // no room to watch it: turned away, the others are served on
    }
    clients_[number] = std::move(client);
  }
}

// Out of descriptors, the waiting connection would keep the listener
// readable and the loop spinning. The spare descriptor makes room to take it
// and close it at once: its caller learns there is no room instead of
// waiting, and the loop sleeps until the next caller.
void RequestServer::turn_away_waiting_caller() {
  spare_.reset();
  accept_connection(listener_.get()).reset();
  spare_ = open_spare();
  if (spare_) return;
  // Somebody took the freed descriptor: listen again once a client leaves.
  listener_paused_ = true;
  listener_watch_.update(0);
}

UniqueFd RequestServer::open_spare() { return UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }

void RequestServer::drop(int fd) {
  const auto it = clients_.find(fd);
  if (it == clients_.end()) return;
  manager_.client_gone(it->second.id);
  clients_.erase(it);
  if (listener_paused_) {
    listener_paused_ = false;
    listener_watch_.update(EPOLLIN);
  }
}

void RequestServer::serve(int fd, uint32_t events) {
  // One message per wakeup: other clients get their turn in between.
  const Received received = receive_message(fd, buffer_);
  if (received.kind == Received::Kind::Closed) return drop(fd);
  if (received.kind == Received::Kind::Nothing) {
    if (events & (EPOLLHUP | EPOLLERR | EPOLLRDHUP)) drop(fd);
    return;
  }
  const size_t stored = std::min(received.size, buffer_.size());
  manager_.set_requesting_client(clients_[fd].id);
  const Answer answer =
      answer_message(std::span<const uint8_t>(buffer_.data(), stored), received.truncated);
  manager_.set_requesting_client(0);

  AnswerHeader header{};
  header.magic = kelc::wire::kAnswerMagic;
  header.ok = answer.ok ? 1 : 0;
  header.error = answer.ok ? 0 : answer.error;
  header.bytes_returned = static_cast<uint32_t>(answer.output.size());
  const auto* head = reinterpret_cast<const uint8_t*>(&header);
  if (!send_message(fd, std::span<const uint8_t>(head, sizeof(header)), answer.output)) drop(fd);
}

Answer RequestServer::answer_message(std::span<const uint8_t> message, bool truncated) {
  if (truncated || message.size() < sizeof(RequestHeader)) return Answer::failure(ERROR_INVALID_PARAMETER);
  RequestHeader header{};
  std::memcpy(&header, message.data(), sizeof(header));
  const auto input = message.subspan(sizeof(RequestHeader));
  if (header.magic != kelc::wire::kRequestMagic || header.in_length != input.size() ||
      header.in_length > kMaxPayload || header.out_capacity > kMaxPayload)
    return Answer::failure(ERROR_INVALID_PARAMETER);
  return table_.dispatch(manager_, header.code, input, header.out_capacity);
}

}  // namespace nvtmgr
