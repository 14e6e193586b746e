// The options every companion program takes from whoever starts it (the
// machine passes both): the machine root and a descriptor to report
// "ready" on once it serves.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace kelc::companion {

struct StartOptions {
  std::optional<std::filesystem::path> root;
  int notify_fd = -1;
};

// Handles a program's own option and its value; false for an option it
// does not know.
using OwnOption = std::function<bool(std::string_view option, std::string_view value)>;

// Every option takes a value. Errors are printed to standard error under
// the program's name; nothing on failure.
std::optional<StartOptions> parse_start_options(std::string_view program, int argc, char** argv,
                                                const OwnOption& own = {});

// Points this process at the root, when one was given.
void apply(const StartOptions& options);

// Writes "ready\n" to the descriptor (if any) and closes it.
void notify_ready(int fd);

}  // namespace kelc::companion
