// Version records: stamped into a binary at build time, or written as a
// driver file of the emulated machine, and read back through the version
// functions.
#include <gtest/gtest.h>
#include <kelc/host.h>
#include <kelc/version_record.h>

#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

#include "fresh_root.h"

// The test program's own version.
KELC_VERSION_RECORD(4, 3, 2, 1);

namespace kelc::test {
namespace {

namespace fs = std::filesystem;

using FileVersionTest = PlatformTest;

// The file version as GetDriverVersion formats it, or "" with the error.
std::string version_text(const std::string& windows_path, DWORD* error = nullptr) {
  DWORD handle = 99;
  // Cleared so that error reads 0 after a success, not an older code.
  SetLastError(0);
  const DWORD size = GetFileVersionInfoSizeA(windows_path.c_str(), &handle);
  if (error != nullptr) *error = GetLastError();
  // Size 0 means no version info; the caller gets the reason through error.
  if (size == 0) return "";
  EXPECT_EQ(handle, 0u);
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoA(windows_path.c_str(), 0, size, block.data())) return "";
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // "\\" asks for the root block, a VS_FIXEDFILEINFO.
  if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&info), &length)) return "";
  EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
  return std::to_string(info->dwFileVersionMS >> 16) + "." +
         std::to_string(info->dwFileVersionMS & 0xFFFF) + "." +
         std::to_string(info->dwFileVersionLS >> 16) + "." +
         std::to_string(info->dwFileVersionLS & 0xFFFF);
}

TEST_F(FileVersionTest, AStampedProgramReportsItsVersion) {
  // This names the running test binary, stamped by KELC_VERSION_RECORD above.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(version_text(self.native()), "4.3.2.1");
}

TEST_F(FileVersionTest, DriverFilesAreFoundThroughWindowsPathsInAnyCase) {
  const fs::path drivers = root_.path() / "c" / "WINDOWS" / "system32" / "drivers";
  ASSERT_TRUE(write_version_file(drivers / "NVTUSB.sys", 1, 0, 0, 12));
  // 65535 is the largest value a 16-bit part can hold.
  ASSERT_TRUE(write_version_file(drivers / "NvtRs232_64.sys", 3, 65535, 0, 7));
  EXPECT_EQ(version_text("C:\\WINDOWS\\system32\\drivers\\NVTUSB.sys"), "1.0.0.12");
  // Another case of every part still finds the same file.
  EXPECT_EQ(version_text("c:\\windows\\SYSTEM32\\DRIVERS\\nvtusb.SYS"), "1.0.0.12");
  EXPECT_EQ(version_text("C:\\WINDOWS\\system32\\drivers\\NvtRs232_64.sys"), "3.65535.0.7");
  // Written in one piece: no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(drivers), fs::directory_iterator()), 2);
}

TEST_F(FileVersionTest, FilesWithoutARecordOrMissingFilesHaveNoVersion) {
  const fs::path drivers = root_.path() / "c" / "WINDOWS" / "system32" / "drivers";
  std::ofstream(drivers / "plain.sys") << "no record in here";
  // The marker alone, as in the scanning library's own constants, is no record.
  std::string marker_only(kVersionRecordMarker, sizeof kVersionRecordMarker);
  std::ofstream(drivers / "marker.sys", std::ios::binary) << marker_only << std::string(80, 'x');

  struct Case {
    const char* path;
    DWORD error;
  };
  // Files with no record give ERROR_RESOURCE_DATA_NOT_FOUND; a missing file gives
  // ERROR_FILE_NOT_FOUND.
  const Case cases[] = {
      {"C:\\WINDOWS\\system32\\drivers\\plain.sys", ERROR_RESOURCE_DATA_NOT_FOUND},
      {"C:\\WINDOWS\\system32\\drivers\\marker.sys", ERROR_RESOURCE_DATA_NOT_FOUND},
      {"C:\\WINDOWS\\system32\\drivers\\NVTUSB64.sys", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path);
    DWORD error = 0;
    EXPECT_EQ(version_text(test.path, &error), "");
    EXPECT_EQ(error, test.error);
  }
}

TEST_F(FileVersionTest, ARecordAcrossTheScannersReadBoundaryIsFound) {
  const fs::path file = root_.path() / "big.bin";
  ASSERT_TRUE(write_version_file(root_.path() / "record.bin", 2, 5, 1, 9));
  std::ifstream record_file(root_.path() / "record.bin", std::ios::binary);
  const std::string record((std::istreambuf_iterator<char>(record_file)), {});
  ASSERT_EQ(record.size(), sizeof(VersionRecord));
  // The record starts 30 bytes before the 64 KiB mark, exactly on it, and one byte before 192 KiB.
  for (size_t lead : {size_t{65536 - 30}, size_t{65536}, size_t{3 * 65536 - 1}}) {
    SCOPED_TRACE(lead);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(lead, 'K') << record;
    EXPECT_EQ(version_text(file.native()), "2.5.1.9");
  }
}

TEST_F(FileVersionTest, OnlyTheRootBlockIsAvailableAndShortBuffersAreRefused) {
  const fs::path file = root_.path() / "c" / "NVTUSB.sys";
  ASSERT_TRUE(write_version_file(file, 1, 2, 3, 4));
  const DWORD size = GetFileVersionInfoSizeA("C:\\nvtusb.sys", nullptr);
  // The block handed back is the stored record, so its size matches.
  ASSERT_EQ(size, sizeof(VersionRecord));
  std::vector<BYTE> block(size, 0xEE);
  // One byte short is refused, and the 0xEE fill shows the block was left alone.
  EXPECT_FALSE(GetFileVersionInfoA("C:\\nvtusb.sys", 0, size - 1, block.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(block[0], 0xEE);
  ASSERT_TRUE(GetFileVersionInfoA("C:\\nvtusb.sys", 0, size, block.data()));
  LPVOID value = nullptr;
  UINT length = 0;
  // Only the root block answers; string tables and translations are not available.
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\FileVersion", &value, &length));
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
  const std::vector<BYTE> garbage(size, 0);
  // A block without the record's signature is rejected.
  EXPECT_FALSE(VerQueryValueA(garbage.data(), "\\", &value, &length));
}

}  // namespace
}  // namespace kelc::test
