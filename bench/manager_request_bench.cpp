// Driver requests through the USB manager daemon to a linked controller,
// the way the library sends them.
#include "bench_machine.h"

#include "kelapi/request_codes.h"

#include <windows.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace {

using kelapi::Request;

DWORD code(Request r) { return *kelapi::code_of(r, kelapi::Numbering::Current); }

// One handle per benchmark thread, as each program of the suite has its own.
class ManagerHandle {
 public:
  ManagerHandle()
      : handle_(CreateFileA("\\\\.\\NvtUsbMgr", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~ManagerHandle() {
    if (valid()) CloseHandle(handle_);
  }
  ManagerHandle(const ManagerHandle&) = delete;
  ManagerHandle& operator=(const ManagerHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

void GetReportMode(benchmark::State& state) {
  kelc::bench::shared_machine();
  const ManagerHandle manager;
  if (!manager.valid()) {
    state.SkipWithError("cannot open \\\\.\\NvtUsbMgr");
    return;
  }
  BYTE dev = 0;
  for (auto _ : state) {
    BYTE mode = 0;
    DWORD returned = 0;
    if (!DeviceIoControl(manager.get(), code(Request::GetReportMode), &dev, 1, &mode, 1, &returned, nullptr) ||
        returned != 1) {
      state.SkipWithError("REQ_GET_REPORT_MODE failed");
      break;
    }
    benchmark::DoNotOptimize(mode);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GetReportMode)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
// Eight clients at once on one manager.
BENCHMARK(GetReportMode)->Threads(8)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// A whole command exchange without the library's 50 ms wait: the reply is
// read as soon as the linked controller's line has carried it (115200 baud,
// 2 ms answer time: about 3 ms).
void UtExchange(benchmark::State& state) {
  kelc::bench::shared_machine();
  const ManagerHandle manager;
  if (!manager.valid()) {
    state.SkipWithError("cannot open \\\\.\\NvtUsbMgr");
    return;
  }
  BYTE dev = 0;
  std::array<BYTE, 5> write{0, 0x01, 'U', 'T', 0x0D};
  std::array<BYTE, 64> reply{};
  for (auto _ : state) {
    DWORD returned = 0;
    uint32_t waiting = 0;
    const bool ok =
        DeviceIoControl(manager.get(), code(Request::Write), write.data(), static_cast<DWORD>(write.size()), nullptr,
                        0, &returned, nullptr) &&
        [&] {
          for (int poll = 0; poll < 1000 && waiting < 10; ++poll) {
            if (!DeviceIoControl(manager.get(), code(Request::ReadLength), &dev, 1, &waiting, sizeof waiting,
                                 &returned, nullptr))
              return false;
            if (waiting < 10) Sleep(1);
          }
          return waiting == 10;
        }() &&
        DeviceIoControl(manager.get(), code(Request::Read), &dev, 1, reply.data(), waiting, &returned, nullptr) &&
        returned == 10;
    if (!ok) {
      state.SkipWithError("UT exchange failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(UtExchange)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
