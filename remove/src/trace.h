// The remover's debug traces: formatted text to the system debugger output.
#pragma once

namespace remover {

void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace remover
