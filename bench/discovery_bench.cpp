// Controller discovery over a full house: 10 USB controllers in the device
// tree and 10 RS232 controllers announced in the registry. No manager takes
// part, so this is the library's and the host's own cost.
#include <kelapi/kelapi.h>
#include <kelc/host.h>
#include <windows.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// Builds, once per run, a temporary machine root with ten USB device nodes and ten RS232 entries
// in the registry, so discovery has twenty controllers to find.
class FullHouse {
 public:
  FullHouse() {
    std::string pattern = (fs::temp_directory_path() / "kelc-discovery-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    root_ = pattern;
    kelc::prepare_machine_root(root_);
    kelc::set_machine_root(root_);
    for (int n = 0; n < 10; ++n) {
      const std::string name = "USB_DEVICE" + std::to_string(n);
      // Each node carries the same hardware ids. Only the instance name differs, running from
      // USB_DEVICE0 to USB_DEVICE9.
      kelc::publish_device_node({"USB\\VID_1391&PID_1000\\" + name,
                                 {"USB\\Vid_1391&Pid_1000&Rev_0100", "USB\\Vid_1391&Pid_1000"},
                                 "NvtUsb", "HIDClass", true});
    }
    HKEY key = nullptr;
    // The RS232 controllers are announced under this key as REG_SZ values named RS232_DEVICE0 to
    // RS232_DEVICE9, holding COM1 to COM10.
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Nvt", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key, nullptr);
    for (int n = 0; n < 10; ++n) {
      const std::string name = "RS232_DEVICE" + std::to_string(n);
      const std::string com = "COM" + std::to_string(n + 1);
      // The size counts the terminator, so COM10 is stored as six bytes.
      RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(com.c_str()),
                     static_cast<DWORD>(com.size() + 1));
    }
    RegCloseKey(key);
  }
  ~FullHouse() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

 private:
  fs::path root_;
};

void GetExistControllersOfTwenty(benchmark::State& state) {
  // Static, so the house is built on the first benchmark call and kept for every repetition.
  static const FullHouse house;
  for (auto _ : state) {
    const BYTE count = GetExistControllers();
    // Any count other than twenty ends the run with an error instead of timing a wrong result.
    if (count != 20) {
      state.SkipWithError("discovery did not find the 20 controllers");
      break;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GetExistControllersOfTwenty)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
