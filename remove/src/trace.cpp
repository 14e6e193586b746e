/*
 * Formats a printf-style message and sends it to the debugger output.
 */
#include "trace.h"

#include <cstdarg>
#include <cstdio>

#include <windows.h>

namespace remover {

void trace(const char* format, ...) {
  char text[2048];
  va_list arguments;
  va_start(arguments, format);
  // Text longer than 2047 characters is cut short, and vsnprintf still ends it with a zero.
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  OutputDebugStringA(text);
}

}  // namespace remover
