// Helpers of the installer tests: machines without or with the RS232
// driver, what the device tree, the Windows folder and the Touch API see.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <kelc/host.h>

#include "run_program.h"

namespace kelc::test {

// A fresh machine root with nothing running, for the host functions alone.
class ScratchMachine {
 public:
  ScratchMachine();
  ~ScratchMachine();
  ScratchMachine(const ScratchMachine&) = delete;
  ScratchMachine& operator=(const ScratchMachine&) = delete;
  const std::filesystem::path& root() const { return root_; }
  // A folder below the root for the test's own files.
  std::filesystem::path folder(std::string_view name) const;

 private:
  std::filesystem::path root_;
};

// The linked USB and RS232 controllers of linked_description(), with the
// RS232 driver preinstalled or not, on a Windows version.
std::string install_description(bool rs232_driver_preinstalled,
                                const WindowsVersion& version = WindowsVersion{});

// Controller names as GetExistControllers / GetControllerName list them.
std::vector<std::string> listed_controllers();
// The first hardware id of every present device node.
std::vector<std::string> present_hardware_ids();
bool windows_file_exists(std::string_view windows_path);
// Files in C:\WINDOWS\inf, lower-case.
std::vector<std::string> inf_folder_files();

ProgramResult run_built(std::string_view program, const std::vector<std::string>& args);

// A USB driver package in a folder of its own: NvtUsb.inf for
// USB\Vid_1391&Pid_1000 and NVTUSB.sys, whose program is install_test_driver.
std::filesystem::path write_usb_driver_package(const std::filesystem::path& folder);

bool service_running(std::string_view name);

}  // namespace kelc::test
