// The names shown at the end of each list line once the editor is unlocked.
#pragma once

#include <array>
#include <string>

namespace romsmith {

inline constexpr int kPositionNames = 64;
using PositionNames = std::array<std::string, kPositionNames>;

// The fixed table that unlocking fills in (index 0..63).
PositionNames unlocked_position_names();

// The editor counts as unlocked while name 2 holds its long text; the two
// places that test it use slightly different lengths, both met by the table.
inline bool write_sel_unlocked(const PositionNames& names) { return names[2].size() >= 10; }
inline bool edit_unlocked(const PositionNames& names) { return names[2].size() >= 11; }

}  // namespace romsmith
