// The raw command channel (write, read, flush, pen state) and the COM port
// requests of the RS232 manager.
#include "request_table.h"

namespace nvtmgr {
namespace {

using kelapi::Request;

constexpr uint32_t kDefaultBaud = 9600;

Answer write_frame(RequestContext& c) {
  switch (c.controller->link().write(c.input.subspan(1))) {
    case WriteResult::Written:
      return Answer::none();
    case WriteResult::NotConnected:
      return Answer::failure(ERROR_DEVICE_NOT_CONNECTED);
    case WriteResult::Failed:
      break;
  }
  return Answer::failure(ERROR_IO_DEVICE);
}

Answer read(RequestContext& c) {
  c.controller->pump();
  return Answer::bytes(c.controller->read_buffer().take(c.out_capacity));
}

Answer read_length(RequestContext& c) {
  c.controller->pump();
  return Answer::u32(static_cast<uint32_t>(c.controller->read_buffer().size()));
}

Answer flush_read(RequestContext& c) {
  // What has arrived by now is stale for the caller; a reply still on its
  // way (late) arrives after the flush, as it would on a real line.
  c.controller->pump();
  c.controller->read_buffer().clear();
  return Answer::none();
}

Answer is_pen_up(RequestContext& c) {
  c.controller->pump();
  return Answer::status(c.controller->pen_up());
}

// Input: dev, u32 new COM number (1..255), u32 baud rate (0: 9600).
// Status 1 when the controller now talks on the new port; otherwise it
// stays on its old one.
Answer change_com_port(RequestContext& c) {
  const uint32_t com = read_u32(c.input, 1);
  const uint32_t baud = read_u32(c.input, 5);
  if (com < 1 || com > 255) return Answer::status(false);
  ControllerSession& controller = *c.controller;
  if (!controller.link().change_port(static_cast<int>(com), baud == 0 ? kDefaultBaud : baud))
    return Answer::status(false);
  c.manager.port_changed(controller);
  return Answer::status(true);
}

Answer release_com_port(RequestContext& c) {
  c.controller->link().release_port();
  return Answer::none();
}

Answer reopen_com_port(RequestContext& c) {
  return Answer::status(c.controller->link().reopen_port());
}

// The port number even while released: callers ask which port to free.
Answer get_com_port(RequestContext& c) {
  const int com = c.controller->link().com_port();
  return Answer::byte(static_cast<uint8_t>(com > 255 ? 255 : com));
}

}  // namespace

void add_channel_requests(RequestTable& table) {
  table.add(Request::Write, {.handle = write_frame, .min_input = 1, .output_size = 0});
  table.add(Request::Read, {.handle = read, .min_input = 1, .output_size = kVariableOutput});
  table.add(Request::ReadLength, {.handle = read_length, .min_input = 1, .output_size = 4});
  table.add(Request::FlushRead, {.handle = flush_read, .min_input = 1, .output_size = 0});
  table.add(Request::IsPenUp, {.handle = is_pen_up, .min_input = 1, .output_size = 1});
  table.add(Request::ChangeComPort,
            {.handle = change_com_port, .min_input = 9, .output_size = 1, .rs232_only = true});
  table.add(Request::ReleaseComPort,
            {.handle = release_com_port, .min_input = 1, .output_size = 0, .rs232_only = true});
  table.add(Request::ReopenComPort,
            {.handle = reopen_com_port, .min_input = 1, .output_size = 1, .rs232_only = true});
  table.add(Request::GetComPort, {.handle = get_com_port, .min_input = 1, .output_size = 1, .rs232_only = true});
}

}  // namespace nvtmgr
