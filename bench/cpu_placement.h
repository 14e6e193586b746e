// Where the benchmark's client and server run: a round trip between two
// processes costs a few microseconds on one CPU and ten times more across
// two, so every figure is taken with the placement fixed.
#pragma once

#include <sys/types.h>

#include <string>

namespace kelc::bench {

int cpu_count();
// The calling thread on one CPU.
bool pin_this_thread(int cpu);
// Every thread of a process on one CPU.
bool pin_process(pid_t pid, int cpu);

}  // namespace kelc::bench
