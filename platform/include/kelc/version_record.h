// The fixed version record a file carries, found by GetFileVersionInfoSizeA.
//
// A program or library built here gets one with
//   KELC_VERSION_RECORD(3, 2, 2, 3);
// at namespace scope in one of its sources: the record lands in the section
// ".kelc_version" and the linker keeps it. Files that are not built here
// (the emulated driver files) get one with write_version_file.
#pragma once

#include <cstdint>
#include <filesystem>

#include <kelc/api.h>
#include <windows.h>

namespace kelc {

inline constexpr char kVersionRecordMarker[16] = "KELCVERSIONREC1";

struct VersionRecord {
  char marker[16];
  VS_FIXEDFILEINFO info;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);
static_assert(sizeof(VersionRecord) == 68);

constexpr VersionRecord make_version_record(uint16_t ms_hi, uint16_t ms_lo, uint16_t ls_hi,
                                            uint16_t ls_lo, DWORD file_type = VFT_APP,
                                            DWORD file_subtype = VFT2_UNKNOWN) {
  VersionRecord record{};
  for (int i = 0; i < 16; ++i) record.marker[i] = kVersionRecordMarker[i];
  const DWORD ms = (DWORD{ms_hi} << 16) | ms_lo;
  const DWORD ls = (DWORD{ls_hi} << 16) | ls_lo;
  record.info = VS_FIXEDFILEINFO{VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, ms, ls, ms, ls,
                                 VS_FFI_FILEFLAGSMASK, 0, VOS_NT_WINDOWS32, file_type,
                                 file_subtype, 0, 0};
  return record;
}

// Writes a file that is nothing but a version record (a driver file of
// the emulated machine), to a temporary name renamed into place. false
// when it cannot be written.
KELC_API bool write_version_file(const std::filesystem::path& file, uint16_t ms_hi, uint16_t ms_lo,
                                 uint16_t ls_hi, uint16_t ls_lo);

}  // namespace kelc

#define KELC_VERSION_RECORD(ms_hi, ms_lo, ls_hi, ls_lo)                          \
  [[gnu::used, gnu::section(".kelc_version")]] constexpr ::kelc::VersionRecord \
      kelc_file_version_record = ::kelc::make_version_record(ms_hi, ms_lo, ls_hi, ls_lo)
