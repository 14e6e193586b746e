// kelc-companion-service: the companion service of the older suite,
// "Sorvane Service". It records its installation in the registry, then
// answers the control codes the library sends (kelc/service_host.h) until
// it is stopped (SIGTERM, SIGINT): each code goes to root/run/companion.log
// as "control <code>", and the sound type codes set "SoundType".
//
//   kelc-companion-service [--root FOLDER] [--notify-fd N]
#include <kelc/host.h>
#include <kelc/service_host.h>

#include <cstdio>
#include <exception>
#include <filesystem>

#include "event_loop.h"
#include "message_log.h"
#include "older_installation.h"
#include "start_options.h"

namespace {

using namespace kelc::companion;

constexpr DWORD kSoundTypeBuzzer = 222;
constexpr DWORD kSoundTypeAudio = 223;

DWORD handle_control(MessageLog& log, DWORD control) {
  log.append(describe_control(control));
  if (control == kSoundTypeBuzzer || control == kSoundTypeAudio) {
    // A sound type that could not be recorded was not taken.
    if (!write_app_value("SoundType", control == kSoundTypeAudio ? 2 : 1)) return ERROR_GEN_FAILURE;
  }
  return ERROR_SUCCESS;
}

int serve(const StartOptions& options) {
  EventLoop loop;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
  if (!record_older_installation(program)) {
    std::fputs("kelc-companion-service: cannot record the service in the registry\n", stderr);
    return 1;
  }
  std::filesystem::create_directories(kelc::run_dir());
  MessageLog log(kelc::run_dir() / "companion.log");
  kelc::ServiceControlServer controls(kServiceName, [&](DWORD control) { return handle_control(log, control); });
  loop.watch(controls.fd(), [&] {
    controls.serve_one();
    return true;
  });
  notify_ready(options.notify_fd);
  loop.run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_start_options("kelc-companion-service", argc, argv);
  if (!options) {
    std::fputs("usage: kelc-companion-service [--root FOLDER] [--notify-fd N]\n", stderr);
    return 2;
  }
  apply(*options);
  try {
    return serve(*options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kelc-companion-service: %s\n", error.what());
    return 1;
  }
}
