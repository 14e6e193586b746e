/*
 * Holds the single per-process LibraryState, with helpers that read and store its fixed-slot names
 * and pick a manager connection. Any interface other than Rs232 maps to the USB manager.
 */
#include "library_state.h"

#include <algorithm>
#include <cstring>

namespace kelapi {

namespace {
LibraryState state;
}  // namespace

LibraryState& library_state() { return state; }

ManagerConnection& manager_of(Interface interface) {
  return interface == Interface::Rs232 ? state.rs232 : state.usb;
}

std::string_view name_in(const NameEntry& entry) {
  return {entry.data(), ::strnlen(entry.data(), entry.size())};
}

void store_name(NameEntry& entry, std::string_view name) {
  entry.fill('\0');
  const size_t length = std::min(name.size(), kMaxNameLength);
  std::copy_n(name.data(), length, entry.data());
}

}  // namespace kelapi
