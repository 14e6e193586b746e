// Which files of a removed device's driver may go. Only this suite's own
// driver is taken apart: the INF only when it is the oemN.inf copy that
// installing made, the binary only when it is one of the suite's driver
// files in the drivers folder. A device bound to another driver (the
// generic HID driver from input.inf, say) is removed, its files stay.
#pragma once

#include <string>
#include <string_view>

namespace remover {

// "\SystemRoot\x" and relative image paths lie in the Windows directory,
// "\??\C:\x" is C:\x, a drive path stands as it is.
std::string image_file_path(std::string_view windows_directory, std::string_view binary_path);
// NvtRs232.sys, NvtRs232_64.sys, NVTUSB.sys or NVTUSB64.sys in
// <windows>\system32\drivers.
bool is_suite_driver_file(std::string_view windows_directory, std::string_view file_path);
// "oem12." as left by trimming "oem12.inf".
bool is_oem_inf_stem(std::string_view stem);

}  // namespace remover
