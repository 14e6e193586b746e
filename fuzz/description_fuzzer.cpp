// Machine descriptions: any text is read or refused with DescriptionError,
// and what is accepted reads back the same from its own JSON.
#include <cstdint>
#include <string_view>

#include "fwemu/description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fwemu::MachineDescription description;
  try {
    description = fwemu::parse_description(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const fwemu::DescriptionError&) {
    return 0;
  }
  const std::string once = fwemu::to_json(description);
  // Throws (and so fails the run) if the machine's own output were refused.
  if (fwemu::to_json(fwemu::parse_description(once)) != once) __builtin_trap();
  return 0;
}
