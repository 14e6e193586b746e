// What the library file shows the world: exactly the documented exports and
// the export table, with the decorated names found through the host.
#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "api_test_support.h"

namespace kelapi::test {
namespace {

std::string library_file() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OpenController), &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

std::set<std::string> dynamic_symbols(const std::string& options) {
  const std::string command = "nm -D " + options + " '" + library_file() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::set<std::string> names;
  if (!pipe) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::istringstream fields(line);
    std::string last, field;
    while (fields >> field) last = field;
    names.insert(last.substr(0, last.find('@')));
  }
  return names;
}

TEST(ExportSurface, OnlyTheDocumentedNamesAreExported) {
  const std::set<std::string> expected = {
      "kelc_export_table", "GetExistControllers", "GetControllerName", "OpenController",
      "CloseController",   "DisableTouchReport",  "GetDownEventStatus", "SetDownEventStatus",
      "WriteBuffer",       "ReadBuffer",          "ReadLength",        "FlushReadBuffer",
      "IsPenUp",           "CloseCOMPort",        "ReopenCOMPort",     "CurrentCOMPort",
      "ChangeCOMPort",     "GetDriverPort",       "GetDriverInterface", "SetReportMode",
      "GetReportMode"};
  ASSERT_FALSE(library_file().empty());
  EXPECT_EQ(dynamic_symbols("--defined-only"), expected);
}

TEST(ExportSurface, DecoratedExportsAreFoundOnlyByTheirDecoratedNames) {
  HMODULE module = LoadLibraryA("kelapi");
  ASSERT_NE(module, nullptr);
  EXPECT_NE(GetProcAddress(module, "?GetUSBControllerName@@YGHEPADE@Z"), nullptr);
  EXPECT_NE(GetProcAddress(module, "?SetUpEventHandle@@YGEPAX0@Z"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "GetUSBControllerName"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "SetUpEventHandle"), nullptr);
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "GetUSBControllerName"), nullptr);
  EXPECT_NE(GetProcAddress(module, "OpenController"), nullptr);
  FreeLibrary(module);
}

TEST(ExportSurface, TheLibraryUsesNoCAllocator) {
  // Its one heap buffer (a write's) comes from operator new, which the heap
  // test counts; a C allocator would slip past it.
  const std::set<std::string> imported = dynamic_symbols("--undefined-only");
  ASSERT_FALSE(imported.empty());
  for (const char* allocator : {"malloc", "calloc", "realloc", "strdup", "strndup", "free"})
    EXPECT_EQ(imported.count(allocator), 0u) << allocator;
}

}  // namespace
}  // namespace kelapi::test
