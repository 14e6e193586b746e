// Reading the start of a file and replacing a file whole: the new content
// goes to a temporary file beside the target, which is renamed into place,
// so a failed write leaves the old file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelc::files {

// At most `limit` bytes from the start of the file; nothing, with the
// reason in error, when it cannot be read.
std::optional<std::vector<std::uint8_t>> read_file_start(const std::filesystem::path& path, std::size_t limit,
                                                         std::string& error);

// The target keeps its permissions; false, with the reason in error, on failure.
bool replace_file(const std::filesystem::path& path, std::span<const std::uint8_t> content, std::string& error);

}  // namespace kelc::files
