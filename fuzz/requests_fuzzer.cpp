// The managers' request decoding: any message a client sends, framed by
// chance or as a well-formed request of any function with any input, is
// answered by a manager with two linked controllers, in either numbering.
#include <cstring>
#include <memory>
#include <span>

#include "fuzz_support.h"
#include "fwemu/description.h"
#include "kelapi/request_codes.h"
#include "kelc/device_wire.h"
#include "linked_link.h"
#include "manager.h"
#include "request_server.h"
#include "settings_store.h"

namespace {

using namespace nvtmgr;

struct World {
  explicit World(kelapi::Numbering numbering) {
    const auto& root = kelc::fuzz::scratch_root();
    if (!kelc::virtual_clock_enabled()) kelc::enable_virtual_clock(root);
    manager = std::make_unique<Manager>(Role::Usb, numbering, ManagerSettings(SettingsStore(manager_settings_key(false))),
                                        root / "run" / "beep.log");
    const auto description = fwemu::parse_description(R"({"controllers":[{"name":"USB_DEVICE0"},{"name":"USB_DEVICE3"}]})");
    for (const auto& c : description.controllers) {
      auto link = std::make_unique<LinkedLink>(c, kelc::emulator_dir(c.name));
      manager->add_controller(std::make_unique<ControllerSession>(
          c, std::move(link), ControllerSettings(SettingsStore(controller_settings_key(false, c.name)))));
    }
    const char* name = numbering == kelapi::Numbering::Current ? "FuzzCurrent" : "FuzzOlder";
    server = std::make_unique<RequestServer>(loop, *manager, root / "run" / "dev" / name);
  }
  EventLoop loop;
  std::unique_ptr<Manager> manager;
  std::unique_ptr<RequestServer> server;
};

World& world(kelapi::Numbering numbering) {
  static World current(kelapi::Numbering::Current);
  static World older(kelapi::Numbering::Older);
  return numbering == kelapi::Numbering::Current ? current : older;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  World& w = world((mode & 1) ? kelapi::Numbering::Older : kelapi::Numbering::Current);
  std::span<const uint8_t> rest(data + 1, size - 1);
  if ((mode & 2) == 0) {
    // The bytes as they come off the socket.
    w.server->answer_message(rest, (mode & 4) != 0);
    return 0;
  }
  // A well-formed frame around a known function: reaches the handlers.
  if (rest.size() < 3) return 0;
  const auto& info = kelapi::kRequests[rest[0] % kelapi::kRequests.size()];
  const int function = (mode & 1) ? info.older_fn : info.current_fn;
  const uint32_t capacity = rest[1] | static_cast<uint32_t>(rest[2] & 0x0F) << 8;
  const auto input = rest.subspan(3);
  kelc::wire::RequestHeader header{kelc::wire::kRequestMagic,
                                   function < 0 ? kelapi::control_code(rest[0]) : kelapi::control_code(function),
                                   capacity, static_cast<uint32_t>(input.size())};
  std::vector<uint8_t> message(sizeof header + input.size());
  std::memcpy(message.data(), &header, sizeof header);
  if (!input.empty()) std::memcpy(message.data() + sizeof header, input.data(), input.size());
  const Answer answer = w.server->answer_message(message, false);
  if (answer.output.size() > capacity) __builtin_trap();  // never more than the caller's buffer
  return 0;
}
