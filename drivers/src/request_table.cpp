/*
 * Builds a table indexed by request and filled by the four request families. Dispatch decodes the
 * code, looks up the entry, checks the role and sizes, resolves the controller, runs the handler
 * and rechecks the answer's size.
 */
#include "request_table.h"

namespace nvtmgr {

RequestTable::RequestTable(kelapi::Numbering numbering) : numbering_(numbering) {
  add_channel_requests(*this);
  add_behaviour_requests(*this);
  add_calibration_requests(*this);
  add_manager_requests(*this);
}

void RequestTable::add(kelapi::Request request, const RequestSpec& spec) {
  // A later add for the same request replaces the earlier spec.
  specs_[static_cast<size_t>(request)] = spec;
}

const RequestSpec* RequestTable::find(kelapi::Request request) const {
  const RequestSpec& spec = specs_[static_cast<size_t>(request)];
  // An entry that was never added keeps its null handler, so it reads as absent.
  return spec.handle ? &spec : nullptr;
}

Answer RequestTable::dispatch(Manager& manager, uint32_t code, std::span<const uint8_t> input,
                              uint32_t out_capacity) const {
  const auto request = kelapi::request_of(code, numbering_);
  if (!request) return Answer::failure(ERROR_INVALID_FUNCTION);
  const RequestSpec* spec = find(*request);
  if (!spec) return Answer::failure(ERROR_INVALID_FUNCTION);
  if (spec->rs232_only && manager.role() != Role::Rs232) return Answer::failure(ERROR_INVALID_FUNCTION);
  if (input.size() < spec->min_input) return Answer::failure(ERROR_INVALID_PARAMETER);
  // Refuse before acting, so a request that cannot be answered changes nothing.
  if (spec->output_size != kVariableOutput && out_capacity < spec->output_size)
    return Answer::failure(ERROR_INSUFFICIENT_BUFFER);

  ControllerSession* controller = nullptr;
  if (spec->target == Target::Controller) {
    // Input byte 0 names the device; an unknown number fails before the handler runs.
    controller = manager.find(input[0]);
    if (!controller) return Answer::failure(ERROR_DEV_NOT_EXIST);
  }
  RequestContext context{manager, input, out_capacity, controller};
  Answer answer = spec->handle(context);
  // Only a handler with kVariableOutput can trip this check, and by the time it does, the
  // handler's actions have already happened.
  if (answer.output.size() > out_capacity) return Answer::failure(ERROR_INSUFFICIENT_BUFFER);
  return answer;
}

}  // namespace nvtmgr
