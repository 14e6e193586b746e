/*
 * Tests module loading against the probe shared library that is built beside the test program.
 * LoadLibraryA turns a bare name, with or without ".dll" and in any case, into a "lib<name>.so"
 * file in the program's folder or in a folder listed in KELC_LIBRARY_PATH, and a full path loads
 * that file directly. GetProcAddress finds plain exports and names published through the module's
 * export table. It reports ERROR_PROC_NOT_FOUND for anything that is not the module's own.
 */
#include <gtest/gtest.h>
#include <kelc/host.h>
#include <unistd.h>

#include <cstdlib>

#include <windows.h>

#include "fresh_root.h"

namespace kelc::test {
namespace {

namespace fs = std::filesystem;

using ModulesTest = PlatformTest;

// Exports are bound through the catch-all function type, as callers do.
template <typename Function>
Function bind(FARPROC proc) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
}

// The probe library sits next to the running test binary, which is found through the Linux
// /proc/self/exe link.
fs::path program_folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

TEST_F(ModulesTest, NamesResolveBesideTheProgramAndDecoratedExportsThroughTheTable) {
  // All three spellings must reach libProbeModule.so, so the ".dll" suffix and letter case do not
  // matter.
  for (const char* name : {"ProbeModule", "probemodule.dll", "PROBEMODULE.DLL"}) {
    SCOPED_TRACE(name);
    HMODULE module = LoadLibraryA(name);
    ASSERT_NE(module, nullptr);

    auto add = bind<int (*)(int, int)>(GetProcAddress(module, "probe_add"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    // The decorated name is reachable only through kelc_export_table, so this checks the table
    // lookup rather than the dynamic symbol table.
    auto triple = bind<int (*)(int)>(GetProcAddress(module, "?ProbeTriple@@YGHH@Z"));
    ASSERT_NE(triple, nullptr);
    EXPECT_EQ(triple(14), 42);

    // Not the module's own: missing, a dependency's symbol, an ordinal.
    for (LPCSTR missing : {static_cast<LPCSTR>("probe_subtract"), static_cast<LPCSTR>("malloc"),
                           static_cast<LPCSTR>("?probetriple@@YGHH@Z"),
                           reinterpret_cast<LPCSTR>(uintptr_t{3})}) {
      // Clearing the error first proves that GetProcAddress itself sets ERROR_PROC_NOT_FOUND. The
      // cases cover a symbol pulled in from a dependency, the decorated name in another case (the
      // table match is case-sensitive), and the ordinal 3.
      SetLastError(0);
      EXPECT_EQ(GetProcAddress(module, missing), nullptr);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    }
    EXPECT_TRUE(FreeLibrary(module));
  }
}

TEST_F(ModulesTest, LibraryPathAndExplicitPaths) {
  const fs::path folder = root_.path() / "lib";
  fs::create_directories(folder);
  fs::copy_file(program_folder() / "libProbeModule.so", folder / "LIBSECONDPROBE.SO");
  // The copy sits in a folder that is not searched yet, so the name misses with
  // ERROR_MOD_NOT_FOUND.
  EXPECT_EQ(LoadLibraryA("SecondProbe"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  // The nonexistent first entry shows that the list is colon-separated and that a missing folder
  // is skipped rather than ending the search.
  const std::string list = "/nonexistent:" + folder.native();
  ::setenv("KELC_LIBRARY_PATH", list.c_str(), 1);
  // "secondprobe.dll" finds "LIBSECONDPROBE.SO", so the prefix and suffix are matched in any case
  // as well.
  HMODULE second = LoadLibraryA("secondprobe.dll");
  ::unsetenv("KELC_LIBRARY_PATH");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(GetProcAddress(second, "probe_add"), nullptr);
  FreeLibrary(second);

  HMODULE by_path = LoadLibraryA((program_folder() / "libProbeModule.so").c_str());
  ASSERT_NE(by_path, nullptr);
  FreeLibrary(by_path);

  EXPECT_EQ(LoadLibraryA("kelapi_missing"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // A null module handle resolves nothing.
  EXPECT_EQ(GetProcAddress(nullptr, "probe_add"), nullptr);
}

}  // namespace
}  // namespace kelc::test
