/*
 * Builds a ControllerIdentity from the library's interface and COM port calls and three text
 * commands. A reply is used only when its length and framing match, so a missing or odd reply
 * leaves that field empty rather than failing.
 */
#include "controller_identity.h"

#include "reply_exchange.h"

#include <kelapi/binding.h>

#include <algorithm>

namespace kelc::cli {

namespace {

// The utility's waits for these commands, here only the time-outs.
constexpr std::uint32_t kIdentifyTimeoutMs = 300;
constexpr std::uint32_t kFirmwareTimeoutMs = 200;

// The printable text between the frame's first and last byte.
std::string reply_text(const ReplyBytes& reply) {
  std::string text;
  // Skips the frame's first and last byte and keeps only printable ASCII, 0x20 to 0x7E.
  for (std::size_t i = 1; i + 1 < reply.size(); ++i)
    if (reply[i] >= 0x20 && reply[i] < 0x7F) text += static_cast<char>(reply[i]);
  return text;
}

}  // namespace

ControllerIdentity identify(int handle, const std::string& name) {
  namespace api = kelapi::bound;
  ControllerIdentity id;
  id.name = name;
  id.interface = api::GetDriverInterface(handle) == 1 ? "rs232" : "usb";

  if (const auto ut = ask(handle, "UT", kIdentifyTimeoutMs); ut.size() == 10 && is_whole_reply(ut))
    id.model = reply_text(ut);
  if (const auto oi = ask(handle, "OI", kFirmwareTimeoutMs); oi.size() >= 4 && is_whole_reply(oi))
    id.firmware = reply_text(oi);
  // Six bytes leave four between the framing bytes; checking each is a digit first keeps stoi from
  // throwing, e.g. 0, 1, 2, 3 gives 123.
  if (const auto ii = ask(handle, "ii", kIdentifyTimeoutMs);
      ii.size() == 6 && is_whole_reply(ii) && std::all_of(ii.begin() + 1, ii.end() - 1, [](auto c) { return c >= '0' && c <= '9'; }))
    id.capability = std::stoi(reply_text(ii));
  if (id.interface == "rs232")
    if (const int port = api::CurrentCOMPort(handle); port > 0 && port < 255) id.com_port = port;
  return id;
}

}  // namespace kelc::cli
