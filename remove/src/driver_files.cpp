/*
 * Decides which files of a removed driver may be deleted. It turns a service binary path into a
 * file path under the Windows directory, checks that path against the suite's four driver names in
 * system32\drivers, and accepts an INF stem only in the form oemN. All name comparisons ignore
 * ASCII case.
 */
#include "driver_files.h"

#include <algorithm>
#include <array>

namespace remover {

namespace {

constexpr std::array<std::string_view, 4> kSuiteDriverFiles{"NvtRs232.sys", "NvtRs232_64.sys",
                                                            "NVTUSB.sys", "NVTUSB64.sys"};

// Lowers ASCII letters only; every other byte compares exactly.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  // ranges::equal also requires the two lengths to be equal.
  return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

bool istarts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::string image_file_path(std::string_view windows_directory, std::string_view binary_path) {
  const std::string windows(windows_directory);
  if (istarts_with(binary_path, "\\SystemRoot\\")) {
    // 12 is the length of "\SystemRoot\". "\SystemRoot\system32\drivers\NVTUSB.sys" with
    // C:\Windows gives C:\Windows\system32\drivers\NVTUSB.sys.
    return windows + "\\" + std::string(binary_path.substr(12));
  }
  if (binary_path.starts_with("\\??\\")) return std::string(binary_path.substr(4));
  // A ':' as the second character marks a drive path, which is kept as given.
  if (binary_path.size() >= 2 && binary_path[1] == ':') return std::string(binary_path);
  return windows + "\\" + std::string(binary_path);
}

bool is_suite_driver_file(std::string_view windows_directory, std::string_view file_path) {
  // With no known Windows directory nothing counts as a suite file, so no driver file is deleted.
  if (windows_directory.empty()) return false;
  const std::string folder = std::string(windows_directory) + "\\system32\\drivers\\";
  if (!istarts_with(file_path, folder)) return false;
  // The rest must equal one of the names exactly, so a file in a subfolder does not match.
  const std::string_view name = file_path.substr(folder.size());
  return std::any_of(kSuiteDriverFiles.begin(), kSuiteDriverFiles.end(),
                     [&](std::string_view driver) { return iequals(name, driver); });
}

bool is_oem_inf_stem(std::string_view stem) {
  // Needs at least five characters: "oem", one digit and the trailing dot. "oem12." gives the
  // digits "12", while "oem." and "oemx." fail.
  if (stem.size() < 5 || !istarts_with(stem, "oem") || stem.back() != '.') return false;
  const std::string_view digits = stem.substr(3, stem.size() - 4);
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace remover
