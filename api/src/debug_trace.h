// Debug traces: fixed texts to the system debugger output.
#pragma once

namespace kelapi {

void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kelapi
