// The manager's answer to one request: the DeviceIoControl result, the
// error for the caller's GetLastError, and the output bytes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <vector>

#include "byte_codec.h"

namespace nvtmgr {

struct Answer {
  bool ok = true;
  uint32_t error = ERROR_SUCCESS;
  std::vector<uint8_t> output;

  static Answer none() { return {}; }
  static Answer failure(uint32_t error) { return {false, error, {}}; }
  // The one-byte status: 1 done (or true), 0 refused (or false).
  static Answer status(bool done) { return {true, ERROR_SUCCESS, {static_cast<uint8_t>(done ? 1 : 0)}}; }
  static Answer byte(uint8_t value) { return {true, ERROR_SUCCESS, {value}}; }
  static Answer u32(uint32_t value) {
    Answer a;
    append_u32(a.output, value);
    return a;
  }
  static Answer bytes(std::span<const uint8_t> value) { return {true, ERROR_SUCCESS, {value.begin(), value.end()}}; }
  static Answer bytes(std::vector<uint8_t> value) { return {true, ERROR_SUCCESS, std::move(value)}; }
};

}  // namespace nvtmgr
