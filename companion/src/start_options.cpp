/*
 * Parses the options shared by the companion programs, points the process at the machine root, and
 * reports readiness once a program serves. The mains call parse_start_options first, then apply,
 * and notify_ready only after their server is set up.
 */
#include "start_options.h"

#include <kelc/host.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>

namespace kelc::companion {

std::optional<StartOptions> parse_start_options(std::string_view program, int argc, char** argv,
                                                const OwnOption& own) {
  const std::string name(program);
  StartOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    // Every option takes a value, so a final option with nothing after it fails, for example
    // "--root" alone.
    if (i + 1 >= argc) {
      std::fprintf(stderr, "%s: %s needs a value\n", name.c_str(), argv[i]);
      return std::nullopt;
    }
    // The value is consumed here, so an unknown option also skips its value.
    const std::string_view value = argv[++i];
    if (option == "--root") {
      if (value.empty()) {
        std::fprintf(stderr, "%s: --root needs a folder\n", name.c_str());
        return std::nullopt;
      }
      // A repeated --root replaces the earlier one, so the last given wins.
      options.root = std::filesystem::path(value);
    } else if (option == "--notify-fd") {
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), options.notify_fd);
      // The whole value must be digits that fit an int: "3x" stops early at end, and "-1" parses
      // but is refused.
      if (error != std::errc() || end != value.data() + value.size() || options.notify_fd < 0) {
        std::fprintf(stderr, "%s: --notify-fd needs a descriptor number\n", name.c_str());
        return std::nullopt;
      }
    } else if (!own || !own(option, value)) {
      // i already points at the value, so argv[i - 1] is the option's own text.
      std::fprintf(stderr, "%s: unknown option %s\n", name.c_str(), argv[i - 1]);
      return std::nullopt;
    }
  }
  return options;
}

void apply(const StartOptions& options) {
  if (options.root) kelc::set_machine_root(*options.root);
}

void notify_ready(int fd) {
  if (fd < 0) return;
  const char text[] = "ready\n";
  ssize_t written;
  // Retries only when a signal interrupts the write. A failed or short write is not reported, and
  // the descriptor is closed either way.
  do {
    written = ::write(fd, text, sizeof text - 1);
  } while (written < 0 && errno == EINTR);
  ::close(fd);
}

}  // namespace kelc::companion
