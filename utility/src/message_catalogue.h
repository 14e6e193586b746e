// The numbered user messages (0..100). "errmsg.txt" in the working folder
// replaces the built-in catalogue as a whole: line k is message k - 1.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>

namespace panelora {

inline constexpr std::size_t kMessageCount = 101;
inline constexpr std::size_t kMessageFileLines = 100;  // message 100 is never filled
inline constexpr const char* kMessageFileName = "errmsg.txt";

using MessageCatalogue = std::array<std::string, kMessageCount>;

// Messages 0..52 as built in; 53..100 empty.
MessageCatalogue default_catalogue();

// The catalogue of the folder: "errmsg.txt" when present (each line whole,
// an empty line an empty message; lines after 100 ignored; a shorter file
// leaves the rest empty), else the defaults.
MessageCatalogue loadmsgs(const std::filesystem::path& folder);

}  // namespace panelora
