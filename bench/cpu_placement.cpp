/*
 * Pins threads to a single CPU through sched_setaffinity. A whole process is pinned by listing
 * /proc/PID/task and pinning each thread id found there.
 */
#include "cpu_placement.h"

#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace kelc::bench {

namespace {

bool pin(pid_t tid, int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(static_cast<size_t>(cpu), &set);
  return ::sched_setaffinity(tid, sizeof set, &set) == 0;
}

}  // namespace

int cpu_count() { return static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)); }

bool pin_this_thread(int cpu) { return pin(0, cpu); }

bool pin_process(pid_t pid, int cpu) {
  std::error_code ec;
  bool all = true;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    all = pin(static_cast<pid_t>(std::stoi(task.path().filename().string())), cpu) && all;
  return all && !ec;
}

}  // namespace kelc::bench
