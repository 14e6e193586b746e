// File version information. A file's version block is its fixed version
// record (kelc/version_record.h): the marker followed by VS_FIXEDFILEINFO,
// found by scanning the file, so it works for ELF files stamped at build
// time and for the plain record files that stand in for driver files.
#include <kelc/host.h>
#include <kelc/version_record.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <windows.h>

#include "c_boundary.h"

namespace {

constexpr size_t kRecordSize = sizeof(kelc::VersionRecord);
constexpr size_t kChunkSize = 64 * 1024;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

DWORD error_from_errno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    default: return ERROR_GEN_FAILURE;
  }
}

// The marker alone is not enough: the marker text also sits in this
// library's own constant data. A record carries the structure's signature.
bool is_record(const std::byte* at) {
  kelc::VersionRecord record;
  std::memcpy(&record, at, kRecordSize);
  return std::memcmp(record.marker, kelc::kVersionRecordMarker, sizeof record.marker) == 0 &&
         record.info.dwSignature == VS_FFI_SIGNATURE &&
         record.info.dwStrucVersion == VS_FFI_STRUCVERSION;
}

// The file's first version record; nullopt with the last error set when
// there is none or the file cannot be read.
std::optional<kelc::VersionRecord> find_record(LPCSTR windows_path) {
  if (windows_path == nullptr || *windows_path == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  const auto path = kelc::host_path(windows_path);
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    SetLastError(error_from_errno(errno));
    return std::nullopt;
  }
  const std::string_view marker(kelc::kVersionRecordMarker, sizeof kelc::kVersionRecordMarker);
  const std::boyer_moore_horspool_searcher searcher(marker.begin(), marker.end());
  std::vector<char> buffer;  // a tail of the previous chunk, then the new chunk
  std::array<char, kChunkSize> chunk;
  for (;;) {
    ssize_t got = ::read(file.get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      SetLastError(error_from_errno(errno));
      return std::nullopt;
    }
    if (got == 0) break;
    buffer.insert(buffer.end(), chunk.begin(), chunk.begin() + got);
    auto from = buffer.begin();
    for (;;) {
      auto found = std::search(from, buffer.end(), searcher);
      if (found == buffer.end() || buffer.end() - found < static_cast<ptrdiff_t>(kRecordSize)) {
        break;
      }
      if (is_record(reinterpret_cast<const std::byte*>(&*found))) {
        kelc::VersionRecord record;
        std::memcpy(&record, &*found, kRecordSize);
        return record;
      }
      from = found + 1;
    }
    // Keep what could still be the start of a record cut by the chunk end.
    const size_t keep = std::min(buffer.size(), kRecordSize - 1);
    buffer.erase(buffer.begin(), buffer.end() - static_cast<ptrdiff_t>(keep));
  }
  SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return std::nullopt;
}

}  // namespace

namespace kelc {

bool write_version_file(const std::filesystem::path& file, uint16_t ms_hi, uint16_t ms_lo,
                        uint16_t ls_hi, uint16_t ls_lo) {
  const VersionRecord record = make_version_record(ms_hi, ms_lo, ls_hi, ls_lo, VFT_DRV,
                                                   VFT2_DRV_SYSTEM);
  const std::filesystem::path temporary =
      file.native() + ".tmp." + std::to_string(::getpid());
  FileDescriptor out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (out.get() < 0) return false;
  const bool written = ::write(out.get(), &record, sizeof record) ==
                       static_cast<ssize_t>(sizeof record);
  if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace kelc

extern "C" {

KELC_HOST_API DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle != nullptr) *lpdwHandle = 0;
  return kelc::detail::guarded<DWORD>(0, [&]() -> DWORD {
    return find_record(lptstrFilename) ? static_cast<DWORD>(kRecordSize) : 0;
  });
}

// A buffer smaller than the block is refused rather than filled with part
// of it: VerQueryValueA would read past such a block.
KELC_HOST_API BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen,
                                              LPVOID lpData) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    if (lpData == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    auto record = find_record(lptstrFilename);
    if (!record) return FALSE;
    if (dwLen < kRecordSize) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    std::memcpy(lpData, &*record, kRecordSize);
    return TRUE;
  });
}

KELC_HOST_API BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer,
                                         PUINT puLen) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    if (pBlock == nullptr || lpSubBlock == nullptr || lplpBuffer == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (!is_record(static_cast<const std::byte*>(pBlock))) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    if (std::string_view(lpSubBlock) != "\\") {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    auto* block = static_cast<BYTE*>(const_cast<LPVOID>(pBlock));
    *lplpBuffer = block + offsetof(kelc::VersionRecord, info);
    if (puLen != nullptr) *puLen = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
  });
}

}  // extern "C"
