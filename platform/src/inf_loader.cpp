/*
 * Resolves a Windows-style INF name to a host file, checks it, reads it whole and parses it into a
 * shared, read-only InfFile. inf_host_path picks the file. load_inf checks the style flags, maps
 * filesystem failures to Win32 error codes, caps the size, parses, and last of all checks the
 * Version signature when older NT style is not allowed. Only parse failures give an error a
 * nonzero line number.
 */
#include "inf_loader.h"

#include <kelc/host.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include <setupapi.h>

#include "text.h"

namespace kelc::detail {

namespace {

// 4u << 20 is 4 MiB (4,194,304 bytes). Larger files are refused with ERROR_NOT_ENOUGH_MEMORY
// before any byte is read.
constexpr std::uintmax_t kMaxInfSize = 4u << 20;

// True only when the Version section has a Signature equal, ignoring case, to one of the three
// strings. A missing section or key gives false.
bool is_win4(const InfFile& inf) {
  const auto signature = inf.value("Version", "Signature");
  return signature && (iequals(*signature, "$Windows NT$") || iequals(*signature, "$Chicago$") ||
                       iequals(*signature, "$Windows 95$"));
}

}  // namespace

std::filesystem::path inf_host_path(std::string_view name) {
  // A backslash, slash or drive colon means the caller gave a path, so it is mapped as it stands
  // with no folder search.
  if (name.find_first_of("\\/:") != std::string_view::npos) return host_path(name);
  const std::string file(name);
  const auto in_inf = host_path("C:\\WINDOWS\\inf\\" + file);
  std::error_code ec;
  if (std::filesystem::exists(in_inf, ec)) return in_inf;
  const auto in_system = host_path("C:\\WINDOWS\\system32\\" + file);
  // When the file is in neither folder, the inf folder path is returned, so load_inf reports
  // not-found against that path.
  return std::filesystem::exists(in_system, ec) ? in_system : in_inf;
}

std::variant<std::shared_ptr<const InfFile>, InfLoadError> load_inf(std::string_view name,
                                                                     DWORD style) {
  if (name.empty()) return InfLoadError{ERROR_INVALID_PARAMETER, 0};
  // style must hold at least one of the two flags and no other bit. For example, 0 or WIN4 plus a
  // stray bit both give ERROR_INVALID_PARAMETER.
  if ((style & (INF_STYLE_WIN4 | INF_STYLE_OLDNT)) == 0 ||
      (style & ~(INF_STYLE_WIN4 | INF_STYLE_OLDNT)) != 0) {
    return InfLoadError{ERROR_INVALID_PARAMETER, 0};
  }
  const auto path = inf_host_path(name);
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) {
    // A missing file in an existing folder is ERROR_FILE_NOT_FOUND. A missing folder is
    // ERROR_PATH_NOT_FOUND.
    return InfLoadError{std::filesystem::exists(path.parent_path(), ec) ? DWORD{ERROR_FILE_NOT_FOUND}
                                                                        : DWORD{ERROR_PATH_NOT_FOUND},
                        0};
  }
  if (!std::filesystem::is_regular_file(status)) return InfLoadError{ERROR_ACCESS_DENIED, 0};
  // If the size cannot be read, ec is set and the file is treated as too large.
  if (std::filesystem::file_size(path, ec) > kMaxInfSize || ec) {
    return InfLoadError{ERROR_NOT_ENOUGH_MEMORY, 0};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return InfLoadError{ERROR_ACCESS_DENIED, 0};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto parsed = InfFile::parse(text);
  if (auto* error = std::get_if<InfParseError>(&parsed)) {
    return InfLoadError{error->code, error->line};
  }
  auto inf = std::make_shared<const InfFile>(std::get<InfFile>(std::move(parsed)));
  // A Windows 95 / NT 4 style INF has the signature; the older NT style is
  // anything else that parses.
  if ((style & INF_STYLE_OLDNT) == 0 && !is_win4(*inf)) return InfLoadError{ERROR_WRONG_INF_STYLE, 0};
  return inf;
}

}  // namespace kelc::detail
