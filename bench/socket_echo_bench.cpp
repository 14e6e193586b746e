// The floor under every driver request: one SOCK_SEQPACKET message to
// another process and one back, with nothing done in between.
#include "echo_server.h"

#include <benchmark/benchmark.h>

namespace {

void SeqpacketEcho(benchmark::State& state) {
  const kelc::bench::EchoServer echo(1);
  for (auto _ : state) {
    if (!kelc::bench::EchoServer::round_trip(echo.client(0))) {
      state.SkipWithError("echo failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SeqpacketEcho)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
