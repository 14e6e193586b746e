// Driver requests from the test process, laid out as the library lays them
// out, so tests see what a program of the suite would see.
#pragma once

#include "kelapi/request_codes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelc::test {

// The output bytes of one request, or nothing when the device cannot be
// opened or the request fails.
std::optional<std::vector<uint8_t>> manager_request(const std::string& device, kelapi::Request request,
                                                    const std::vector<uint8_t>& input, uint32_t out_capacity);

// Flush, write the frame, wait 50 ms, read what came back (the library's
// exchange): the reply bytes, empty when none.
std::vector<uint8_t> exchange_frame(const std::string& device, uint8_t dev, const std::string& command);

// REQ_IS_PEN_UP: true when the manager reports the pen up.
std::optional<bool> pen_up(const std::string& device, uint8_t dev);

inline const std::string kUsbManager = "\\\\.\\NvtUsbMgr";
inline const std::string kRs232Manager = "\\\\.\\NvtRs232D";

}  // namespace kelc::test
