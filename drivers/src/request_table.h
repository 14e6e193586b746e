// Which requests a manager serves and what each needs before its handler
// runs: input length, output room, a controller, the RS232 role. Checking
// this in one place keeps every handler free to trust its input.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>

#include "answer.h"
#include "kelapi/request_codes.h"
#include "manager.h"

namespace nvtmgr {

struct RequestContext {
  Manager& manager;
  std::span<const uint8_t> input;  // at least the table entry's min_input bytes
  uint32_t out_capacity;
  ControllerSession* controller;   // the addressed controller (per-controller requests)
};

using Handler = Answer (*)(RequestContext&);

enum class Target {
  Controller,  // input byte 0 is the device number
  Manager,     // no device number
};

inline constexpr uint32_t kVariableOutput = std::numeric_limits<uint32_t>::max();

struct RequestSpec {
  Handler handle = nullptr;
  uint32_t min_input = 1;
  uint32_t output_size = 0;  // room the answer needs; kVariableOutput: handler fits it
  Target target = Target::Controller;
  bool rs232_only = false;
};

class RequestTable {
 public:
  explicit RequestTable(kelapi::Numbering numbering);

  void add(kelapi::Request request, const RequestSpec& spec);
  const RequestSpec* find(kelapi::Request request) const;

  // Decodes the code in this table's numbering, checks the request against
  // its spec and runs its handler.
  Answer dispatch(Manager& manager, uint32_t code, std::span<const uint8_t> input,
                  uint32_t out_capacity) const;

  kelapi::Numbering numbering() const { return numbering_; }

 private:
  kelapi::Numbering numbering_;
  std::array<RequestSpec, kelapi::kRequests.size()> specs_{};
};

// Each family of requests registers itself.
void add_channel_requests(RequestTable& table);
void add_behaviour_requests(RequestTable& table);
void add_calibration_requests(RequestTable& table);
void add_manager_requests(RequestTable& table);

}  // namespace nvtmgr
