// kelc_round_trip_bench: what a driver request costs beside the bare socket
// round trip under it, with client and server pinned to one CPU and to two,
// measured in short interleaved blocks (so drift in the machine's load hits
// every kind alike) and reported as medians of the blocks.
//
//   kelc_round_trip_bench [--blocks N] [--per-block K]
#include "bench_machine.h"
#include "cpu_placement.h"
#include "echo_server.h"

#include "kelapi/kelapi.h"
#include "kelapi/request_codes.h"
#include "kelc/machine.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using kelc::bench::EchoServer;
using Clock = std::chrono::steady_clock;

// Number of clients in the eight-client measurement; the echo server and the manager handles are
// sized from it.
constexpr int kClients = 8;

DWORD request_code(kelapi::Request r) { return *kelapi::code_of(r, kelapi::Numbering::Current); }

// A manager connection that throws when it cannot be opened, so every later call can rely on a
// valid handle.
class ManagerHandle {
 public:
  ManagerHandle()
      : handle_(CreateFileA("\\\\.\\NvtUsbMgr", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open \\\\.\\NvtUsbMgr");
  }
  ~ManagerHandle() { CloseHandle(handle_); }
  ManagerHandle(const ManagerHandle&) = delete;
  ManagerHandle& operator=(const ManagerHandle&) = delete;

  // REQ_GET_REPORT_MODE as the library lays it out.
  bool get_report_mode() const {
    BYTE dev = 0;
    BYTE mode = 0;
    DWORD returned = 0;
    // Success needs both a successful call and exactly one byte returned.
    return DeviceIoControl(handle_, request_code(kelapi::Request::GetReportMode), &dev, 1, &mode, 1, &returned,
                           nullptr) &&
           returned == 1;
  }

 private:
  HANDLE handle_;
};

// One measured operation: a name for the report, and a round trip for a given client index that
// returns false on failure.
struct Kind {
  const char* name;
  std::function<bool(int client)> round_trip;
};

// Sorts a copy. For an even count it averages the two middle values: for example, {3, 5, 8, 10}
// gives 6.5.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Microseconds per round trip, one median per kind. Each block runs every
// kind once, in an order turned by one each block.
std::vector<double> measure_one_client(const std::vector<Kind>& kinds, int blocks, int per_block) {
  std::vector<std::vector<double>> per_kind(kinds.size());
  // Block -1 runs every kind but records nothing.
  for (int block = -1; block < blocks; ++block) {  // block -1 warms up
    for (size_t k = 0; k < kinds.size(); ++k) {
      // With three kinds, block -1 runs 0,1,2, block 0 runs 1,2,0 and block 1 runs 2,0,1, so no
      // kind always goes first.
      const size_t kind = (k + static_cast<size_t>(block + 1)) % kinds.size();
      const auto start = Clock::now();
      for (int i = 0; i < per_block; ++i)
        if (!kinds[kind].round_trip(0)) throw std::runtime_error(std::string(kinds[kind].name) + " failed");
      // Average microseconds over the block's per_block round trips.
      const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / per_block;
      if (block >= 0) per_kind[kind].push_back(us);
    }
  }
  std::vector<double> medians;
  for (const auto& values : per_kind) medians.push_back(median(values));
  return medians;
}

// The same with eight clients at once: microseconds of wall time per round
// trip over all of them (the inverse of the throughput).
std::vector<double> measure_eight_clients(const std::vector<Kind>& kinds, int blocks, int per_block, int client_cpu) {
  // current, stop and failed are atomics because workers read them while the main thread writes
  // them between barriers.
  std::atomic<size_t> current{0};
  std::atomic<bool> failed{false};
  // Both barriers count the eight workers plus the main thread. The main thread's arrival at start
  // releases a block, and its arrival at done waits until every worker has finished that block.
  std::barrier start(kClients + 1);
  std::barrier done(kClients + 1);
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int client = 0; client < kClients; ++client)
    workers.emplace_back([&, client] {
      kelc::bench::pin_this_thread(client_cpu);
      for (;;) {
        start.arrive_and_wait();
        // stop is set before the final arrival at start, so workers see it after that barrier and
        // leave without reaching done.
        if (stop) return;
        for (int i = 0; i < per_block; ++i)
          if (!kinds[current].round_trip(client)) failed = true;
        done.arrive_and_wait();
      }
    });
  std::vector<std::vector<double>> per_kind(kinds.size());
  for (int block = -1; block < blocks; ++block) {
    for (size_t k = 0; k < kinds.size(); ++k) {
      current = (k + static_cast<size_t>(block + 1)) % kinds.size();
      const auto begin = Clock::now();
      start.arrive_and_wait();
      done.arrive_and_wait();
      const double us =
          std::chrono::duration<double, std::micro>(Clock::now() - begin).count() / (per_block * kClients);
      if (block >= 0) per_kind[current].push_back(us);
    }
  }
  stop = true;
  start.arrive_and_wait();
  for (auto& w : workers) w.join();
  if (failed) throw std::runtime_error("a round trip failed");
  std::vector<double> medians;
  for (const auto& values : per_kind) medians.push_back(median(values));
  return medians;
}

// Looks up the process named nvtmgrd-usb in the machine's status so it can be pinned next to the
// echo server; throws if none is listed.
pid_t manager_pid(const std::filesystem::path& root) {
  for (const auto& p : kelc::machine::status(root).processes)
    if (p.name == "nvtmgrd-usb") return p.pid;
  throw std::runtime_error("the USB manager is not running");
}

struct Placement {
  const char* name;
  int client_cpu;
  int server_cpu;
};

}  // namespace

int main(int argc, char** argv) try {
  const int blocks = kelc::bench::number_option(argc, argv, "--blocks", 31);
  const int per_block = kelc::bench::number_option(argc, argv, "--per-block", 200);
  const auto& machine = kelc::bench::shared_machine();
  const pid_t manager = manager_pid(machine.root());

  // The library must find a controller before USB_DEVICE0 can be opened for the export kind.
  if (GetExistControllers() < 1) throw std::runtime_error("the library finds no controller");
  const int controller = OpenController("USB_DEVICE0");
  if (controller < 0) throw std::runtime_error("cannot open USB_DEVICE0");

  EchoServer echo(kClients);
  std::vector<std::unique_ptr<ManagerHandle>> handles;
  // One handle per client index, matching the echo server's client sockets.
  for (int i = 0; i < kClients; ++i) handles.push_back(std::make_unique<ManagerHandle>());

  const std::vector<Kind> one_client{
      {"socket echo", [&](int c) { return EchoServer::round_trip(echo.client(c)); }},
      {"REQ_GET_REPORT_MODE", [&](int c) { return handles[static_cast<size_t>(c)]->get_report_mode(); }},
      {"GetReportMode export", [&](int) { return GetReportMode(controller) != 0; }},
  };
  // The eight-client run uses only the first two kinds, socket echo and REQ_GET_REPORT_MODE; the
  // export is measured with one client only.
  const std::vector<Kind> eight_clients(one_client.begin(), one_client.begin() + 2);

  std::vector<Placement> placements{{"same CPU", 0, 0}};
  // The two-CPU placement is added only when the machine has more than one CPU.
  if (kelc::bench::cpu_count() > 1) placements.push_back({"different CPUs", 0, 1});
  std::printf("Release round trips, medians of %d interleaved blocks of %d (us per round trip)\n\n", blocks, per_block);
  for (const Placement& p : placements) {
    // The client thread goes on client_cpu; the echo server and the manager both go on server_cpu.
    if (!kelc::bench::pin_this_thread(p.client_cpu) || !kelc::bench::pin_process(echo.pid(), p.server_cpu) ||
        !kelc::bench::pin_process(manager, p.server_cpu))
      throw std::runtime_error("cannot pin to the CPUs");
    const auto one = measure_one_client(one_client, blocks, per_block);
    std::printf("%s (client on CPU %d, servers on CPU %d):\n", p.name, p.client_cpu, p.server_cpu);
    for (size_t k = 0; k < one_client.size(); ++k)
      std::printf("  1 client   %-22s %8.2f us  ratio to echo %.2fx\n", one_client[k].name, one[k], one[k] / one[0]);
    // Each client runs a quarter of per_block per block: with the default 200, that is 50 each.
    const auto eight = measure_eight_clients(eight_clients, blocks, per_block / 4, p.client_cpu);
    for (size_t k = 0; k < eight_clients.size(); ++k)
      std::printf("  8 clients  %-22s %8.2f us  ratio to echo %.2fx\n", eight_clients[k].name, eight[k],
                  eight[k] / eight[0]);
    std::printf("\n");
  }
  // Closed only after every placement has been measured.
  CloseController(controller);
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "kelc_round_trip_bench: %s\n", e.what());
  return 1;
}
