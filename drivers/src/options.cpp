/*
 * Parses the daemon's arguments into Options and stops at the first error with a message for the
 * user. --role is required; --root and --notify-fd are optional.
 */
#include "options.h"

#include <charconv>
#include <string_view>

namespace nvtmgr {

const char* usage() { return "usage: nvtmgrd --role usb|rs232 [--root DIR] [--notify-fd N]\n"; }

ParsedOptions parse_options(std::span<const char* const> args) {
  Options options;
  bool have_role = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--role" || arg == "--root" || arg == "--notify-fd") {
      // A flag given last, with nothing after it, is an error; otherwise its value is consumed by
      // advancing i.
      if (!has_value) return {std::nullopt, std::string(arg) + " needs a value"};
      const std::string_view value = args[++i];
      if (arg == "--role") {
        if (value == "usb") options.role = Role::Usb;
        else if (value == "rs232") options.role = Role::Rs232;
        else return {std::nullopt, "--role must be usb or rs232, not \"" + std::string(value) + "\""};
        have_role = true;
      } else if (arg == "--root") {
        if (value.empty()) return {std::nullopt, "--root needs a folder"};
        options.root = std::filesystem::path(value);
      } else {
        int fd = -1;
        // The whole value must parse: "3x" stops from_chars at x and is rejected, as are a
        // negative number and one too large for int.
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), fd);
        if (ec != std::errc{} || end != value.data() + value.size() || fd < 0)
          return {std::nullopt, "--notify-fd needs a descriptor number, not \"" + std::string(value) + "\""};
        options.notify_fd = fd;
      }
    } else {
      return {std::nullopt, "unknown argument \"" + std::string(arg) + "\""};
    }
  }
  // A repeated flag is accepted and the last value wins; only a missing --role is an error here.
  if (!have_role) return {std::nullopt, "--role is required"};
  return {options, {}};
}

}  // namespace nvtmgr
