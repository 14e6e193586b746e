// `kelc machine up` for a full house of 20 controllers (10 USB linked, 10
// RS232 on emulated serial lines), and the byte rate an emulated serial line
// really carries, against 9600 baud (960 bytes a second).
#include "kelapi/request_codes.h"
#include "kelc/host.h"
#include "kelc/serial_port.h"

#include <windows.h>

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Resolves the running benchmark's own folder through /proc/self/exe, so kelc is looked for beside
// it.
fs::path bin_dir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Makes a new empty folder under the temp directory. mkdtemp replaces the six X characters in
// place, so pattern becomes the folder's real path.
fs::path fresh_root(const char* name) {
  std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a machine root in " + pattern);
  return pattern;
}

// USB_DEVICE0 to USB_DEVICE9 are attached as linked, then RS232_DEVICE0 to RS232_DEVICE9 as
// serial. Every entry but the last serial one gets a comma, so the array stays valid JSON.
std::string full_house() {
  std::string controllers;
  for (int n = 0; n < 10; ++n)
    controllers += R"({"name":"USB_DEVICE)" + std::to_string(n) + R"(","attach":"linked"},)";
  for (int n = 0; n < 10; ++n)
    controllers += R"({"name":"RS232_DEVICE)" + std::to_string(n) + R"(","attach":"serial"})" + (n < 9 ? "," : "");
  return R"({"virtual_clock":false,"controllers":[)" + controllers + "]}";
}

// Runs kelc through the shell with its output discarded and returns std::system's raw status, so
// zero means kelc exited with 0.
int kelc(const std::string& arguments) {
  const std::string command = (bin_dir() / "kelc").string() + " " + arguments + " >/dev/null 2>&1";
  return std::system(command.c_str());
}

void MachineUpTwentyControllers(benchmark::State& state) {
  const fs::path root = fresh_root("kelc-up-bench");
  // The description sits beside the root, named root plus ".json", not inside it.
  const fs::path description = root.string() + ".json";
  std::ofstream(description) << full_house();
  for (auto _ : state) {
    const auto started = Clock::now();
    // Only machine up is timed; machine down runs after the clock stops, so each iteration starts
    // with nothing running.
    const int status = kelc("machine up " + description.string() + " --root " + root.string());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    kelc("machine down --root " + root.string());
    // Checked after machine down, so even a failed up leaves no processes behind.
    if (status != 0) {
      state.SkipWithError("kelc machine up failed or a controller did not answer");
      break;
    }
  }
  // Errors during cleanup are ignored.
  std::error_code ignored;
  fs::remove_all(root, ignored);
  fs::remove(description, ignored);
}
BENCHMARK(MachineUpTwentyControllers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Reads the replies to back-to-back "GC" frames (about 260 bytes each) on
// the COM port and counts bytes over the time between the first and the
// last byte: the line's own rate, not the controller's answer time.
void SerialLineByteRate(benchmark::State& state) {
  const fs::path root = fresh_root("kelc-line-bench");
  const fs::path description = root.string() + ".json";
  std::ofstream(description) << R"({"virtual_clock":false,"controllers":[{"name":"RS232_DEVICE0","attach":"serial","com":1}]})";
  if (kelc("machine up " + description.string() + " --root " + root.string()) != 0) {
    state.SkipWithError("kelc machine up failed");
    return;
  }
  kelc::set_machine_root(root);
  // The manager holds COM1; take it as the editor's direct-serial mode does.
  HANDLE manager = CreateFileA("\\\\.\\NvtRs232D", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  BYTE dev = 0;
  DWORD returned = 0;
  // Device byte 0 is the one-byte input of ReleaseComPort; no output is expected.
  DeviceIoControl(manager, *kelapi::code_of(kelapi::Request::ReleaseComPort, kelapi::Numbering::Current), &dev, 1, nullptr, 0, &returned, nullptr);
  kelc::SerialPort port;
  if (!port.open_com(1, "9600,n,8,1")) {
    state.SkipWithError("cannot open COM1");
    return;
  }
  double bytes_per_second = 0;
  for (auto _ : state) {
    // Three "GC" frames go out in one write, so the replies come back to back and the line does
    // not idle between them.
    const std::vector<uint8_t> frames{0x01, 'G', 'C', 0x0D, 0x01, 'G', 'C', 0x0D, 0x01, 'G', 'C', 0x0D};
    if (::write(port.fd(), frames.data(), frames.size()) != static_cast<ssize_t>(frames.size())) {
      state.SkipWithError("cannot write to COM1");
      break;
    }
    // first_batch holds the size of the first read. Those bytes arrived before the first
    // timestamp, so they are left out of the rate.
    size_t received = 0, first_batch = 0;
    Clock::time_point first{}, last{};
    // Polls every half millisecond for up to five seconds.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      const auto bytes = port.read_available();
      if (!bytes.empty()) {
        if (received == 0) {
          first = Clock::now();
          first_batch = bytes.size();
        }
        last = Clock::now();
        received += bytes.size();
        // Three replies of about 260 bytes make about 780. More than 700 bytes ending in 0x0D
        // means the last reply has finished.
        if (bytes.back() == 0x0D && received > 700) break;
      }
      ::usleep(500);
    }
    const double seconds = std::chrono::duration<double>(last - first).count();
    if (received <= first_batch || seconds <= 0) {
      state.SkipWithError("no reply on COM1");
      break;
    }
    // For example, 700 bytes after the first batch over 0.73 s gives about 959 bytes a second.
    bytes_per_second = static_cast<double>(received - first_batch) / seconds;
    state.SetIterationTime(seconds);
  }
  state.counters["bytes_per_second"] = bytes_per_second;
  // 960 bytes a second is 9600 baud at ten bits per byte, so 1.0 means the emulated line keeps
  // real 9600-baud pace.
  state.counters["of_9600_baud"] = bytes_per_second / 960.0;
  port.close();
  CloseHandle(manager);
  kelc("machine down --root " + root.string());
  std::error_code ignored;
  fs::remove_all(root, ignored);
  fs::remove(description, ignored);
}
BENCHMARK(SerialLineByteRate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
