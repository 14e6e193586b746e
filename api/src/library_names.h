// Names the library keeps in fixed slots: at most 19 characters and the
// terminator, in 20 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kelapi {

inline constexpr size_t kNameEntrySize = 20;  // 19 characters and the terminator
inline constexpr size_t kMaxNameLength = kNameEntrySize - 1;

using NameEntry = std::array<char, kNameEntrySize>;

std::string_view name_in(const NameEntry& entry);
void store_name(NameEntry& entry, std::string_view name);

}  // namespace kelapi
