// Printing a log file and then what is appended to it, woken by inotify.
#pragma once

#include <filesystem>

namespace kelc::cli {

// Copies the whole file to standard output; a missing file is empty.
void print_file(const std::filesystem::path& file);

// Prints the file, then blocks and prints whatever is appended. A file that
// is cleared or replaced is followed from its new start; one that does not
// exist yet is waited for. Returns only when standard output fails; throws
// std::runtime_error when the folder cannot be watched.
void follow_file(const std::filesystem::path& file);

}  // namespace kelc::cli
