/*
 * Helpers for the utility's small text files: finding one in a folder, splitting it into lines,
 * reading and printing numbers, and replacing a file whole. replace_file writes through a
 * TemporaryFile in the target's own folder, syncs it, closes it and renames it over the target, so
 * a reader sees either the old content or the new, never a half-written file.
 */
#include "text_file.h"

#include <kelc/host.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

namespace panelora {

std::optional<std::filesystem::path> find_file(const std::filesystem::path& folder, std::string_view name) {
  try {
    return kelc::find_in_folder(folder, name);
  } catch (const std::exception&) {
    return std::nullopt;  // an unreadable folder holds nothing we can use
  }
}

std::vector<std::string> read_lines(const std::filesystem::path& file, std::size_t max_lines) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  if (!in) return lines;
  std::string line;
  // CR LF counts as one line end, and a lone CR or LF as one each. For "a\r\n\r\nb" the lines are
  // "a", "" and "b"; a last line without an end is kept, and an end at the very end adds no empty
  // line.
  while (lines.size() < max_lines) {
    const int c = in.get();
    if (c == std::char_traits<char>::eof()) {
      if (!line.empty()) lines.push_back(std::move(line));
      break;
    }
    if (c == '\r' || c == '\n') {
      if (c == '\r' && in.peek() == '\n') in.get();
      lines.push_back(std::move(line));
      line.clear();
      continue;
    }
    line.push_back(static_cast<char>(c));
  }
  return lines;
}

long leading_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long value = 0;
  // Once the value reaches this limit, later digits are still read but not added, so a long run of
  // digits cannot overflow long.
  constexpr long kLimit = std::numeric_limits<long>::max() / 10 - 9;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value < kLimit) value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

std::string trim_spaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string print_form(long value) {
  // For example, -42 gives "-42 " and 7 gives " 7 ".
  return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value) + " ";
}

namespace {

std::string reason(int error) { return std::strerror(error); }

mode_t new_file_mode() {
  // The mask can only be read by setting it, so it is set to 0 and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The temporary file is removed again unless it was renamed into place.
class TemporaryFile {
 public:
  // mkstemp replaces the trailing XXXXXX of name_ in place and opens the file, leaving fd_ at -1
  // when it fails.
  explicit TemporaryFile(std::string pattern) : name_(std::move(pattern)), fd_(::mkstemp(name_.data())) {}
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (created_ && !renamed_) ::unlink(name_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }
  int rename_to(const std::filesystem::path& file) {
    const int result = ::rename(name_.c_str(), file.c_str());
    renamed_ = result == 0;
    return result;
  }

 private:
  std::string name_;
  int fd_;
  // Reads fd_, which is declared above and so already set by the constructor; reordering these
  // fields would break it.
  bool created_ = fd_ >= 0;
  bool renamed_ = false;
};

}  // namespace

std::optional<std::string> replace_file(const std::filesystem::path& file, std::string_view content) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  // The temporary file sits in the same folder so that the rename stays within one file system;
  // for "backup.txt" the pattern is ".backup.txt.XXXXXX".
  TemporaryFile temporary((folder / ("." + file.filename().string() + ".XXXXXX")).string());
  if (temporary.fd() < 0) return reason(errno);
  // A new file gets the usual permissions, a replaced one keeps its own.
  struct stat existing {};
  // Only the permission bits of an existing file are kept.
  const mode_t mode = ::stat(file.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : new_file_mode();
  if (::fchmod(temporary.fd(), mode) != 0) return reason(errno);
  for (std::size_t written = 0; written < content.size();) {
    // Loops because a write may take only part of the content, and retries when a signal breaks it
    // off.
    const ssize_t n = ::write(temporary.fd(), content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return reason(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  // The data reaches the disk before the name points to it.
  if (::fsync(temporary.fd()) != 0) return reason(errno);
  if (temporary.close() != 0) return reason(errno);
  // When the rename fails, the destructor removes the temporary file and the target stays as it
  // was.
  if (temporary.rename_to(file) != 0) return reason(errno);
  return std::nullopt;
}

}  // namespace panelora
