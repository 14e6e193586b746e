/*
 * Forks a child that sends each packet it receives back on the same socket, with one SEQPACKET
 * pair per client. The parent keeps the client ends and times round trips on them. The child exits
 * once every client end has closed or failed, and the destructor closes the client ends before
 * reaping it.
 */
#include "echo_server.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace kelc::bench {

namespace {

[[noreturn]] void serve(const std::vector<int>& fds) {
  const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
  for (const int fd : fds) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
  }
  std::array<uint8_t, 256> buffer{};
  std::array<epoll_event, 16> ready{};
  size_t open = fds.size();
  while (open > 0) {
    const int n = ::epoll_wait(epoll, ready.data(), static_cast<int>(ready.size()), -1);
    for (int i = 0; i < n; ++i) {
      const int fd = ready[static_cast<size_t>(i)].data.fd;
      const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
      // A zero or failed receive, or a short send, drops that socket from the set. MSG_NOSIGNAL
      // keeps a closed peer from killing the child with SIGPIPE.
      if (got <= 0 || ::send(fd, buffer.data(), static_cast<size_t>(got), MSG_NOSIGNAL) != got) {
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
        --open;
      }
    }
  }
  ::_exit(0);
}

}  // namespace

EchoServer::EchoServer(int clients) {
  std::vector<int> server_ends;
  for (int i = 0; i < clients; ++i) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair failed");
    clients_.push_back(fds[0]);
    server_ends.push_back(fds[1]);
  }
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The child closes its copies of the client ends so that it sees end of file once the parent
    // closes them.
    for (const int fd : clients_) ::close(fd);
    serve(server_ends);
  }
  for (const int fd : server_ends) ::close(fd);
}

EchoServer::~EchoServer() {
  for (const int fd : clients_) ::close(fd);
  ::waitpid(pid_, nullptr, 0);
}

bool EchoServer::round_trip(int fd) {
  std::array<uint8_t, 17> request{};
  std::array<uint8_t, 256> answer{};
  return ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()) &&
         ::recv(fd, answer.data(), answer.size(), 0) == static_cast<ssize_t>(request.size());
}

}  // namespace kelc::bench
