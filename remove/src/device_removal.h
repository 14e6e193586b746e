// Finding the present devices of a hardware id and taking them out with
// their driver files.
#pragma once

#include <string_view>

namespace remover {

// Exit code: 1 when the device list cannot be had, else 0.
int remove_matching_devices(std::string_view argument, std::string_view windows_directory);

}  // namespace remover
