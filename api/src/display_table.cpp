/*
 * Turns a device name into a name entry, skipping backslashes and full stops and stopping at a
 * terminator or 19 characters.
 */
#include "display_table.h"

namespace kelapi {

NameEntry display_name_of(std::string_view device_name) {
  NameEntry entry{};
  size_t length = 0;
  for (const char c : device_name) {
    if (c == '\0') break;
    if (c == '\\' || c == '.') continue;
    if (length == kMaxNameLength) break;
    entry[length++] = c;
  }
  return entry;
}

}  // namespace kelapi
