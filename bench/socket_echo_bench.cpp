// The floor under every driver request: one SOCK_SEQPACKET message to
// another process and one back, with nothing done in between.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>

namespace {

void SeqpacketEcho(benchmark::State& state) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  const pid_t echo = ::fork();
  if (echo == 0) {
    ::close(fds[0]);
    std::array<uint8_t, 256> buffer{};
    for (ssize_t n; (n = ::recv(fds[1], buffer.data(), buffer.size(), 0)) > 0;)
      if (::send(fds[1], buffer.data(), static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
    ::_exit(0);
  }
  ::close(fds[1]);
  // The size of a one-byte request with its wire header.
  std::array<uint8_t, 17> request{};
  std::array<uint8_t, 256> answer{};
  for (auto _ : state) {
    if (::send(fds[0], request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()) ||
        ::recv(fds[0], answer.data(), answer.size(), 0) != static_cast<ssize_t>(request.size())) {
      state.SkipWithError("echo failed");
      break;
    }
  }
  ::close(fds[0]);
  ::waitpid(echo, nullptr, 0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SeqpacketEcho)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
