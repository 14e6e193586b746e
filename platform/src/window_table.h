// The machine-wide table of top-level windows (in the machine database).
// A row names the owning process by pid and start time, so a window whose
// program died (or whose pid was reused) is recognised and dropped.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kelc::detail {

struct WindowEntry {
  int64_t id = 0;
  std::string class_name;
  std::string title;
  pid_t pid = 0;
};

// root/run/win/<id>
std::filesystem::path window_socket(int64_t id);

// The start time of a running process (clock ticks since boot), nullopt
// for a process that is gone or a zombie.
std::optional<uint64_t> process_start_time(pid_t pid);

// Adds a row for this process and, before other processes can see it,
// calls listen(id) to open the window's socket; the row is not kept when
// that returns -1. The socket descriptor, or -1 with errno.
template <typename Listen>
int register_window(std::string_view class_name, std::string_view title, Listen&& listen,
                    int64_t& id);
int register_window_with(std::string_view class_name, std::string_view title,
                         int (*listen)(int64_t id, void* context), void* context, int64_t& id);

void unregister_window(int64_t id);

// Windows whose owner still runs, newest first; rows of owners that are gone
// are removed (with their sockets) on the way.
std::vector<WindowEntry> live_windows();
std::optional<WindowEntry> live_window(int64_t id);

template <typename Listen>
int register_window(std::string_view class_name, std::string_view title, Listen&& listen,
                    int64_t& id) {
  return register_window_with(
      class_name, title,
      [](int64_t new_id, void* context) {
        return (*static_cast<std::remove_reference_t<Listen>*>(context))(new_id);
      },
      &listen, id);
}

}  // namespace kelc::detail
