/*
 * Keeps one process-wide binding state behind a mutex: the library name, the loaded module, a
 * generation counter and the reporter. resolve loads the library lazily under the lock, looks up
 * one export, and builds a failure message at most once per load failure or per caller's reported
 * flag. The message goes out only after the lock is released. unload frees the module and bumps
 * the generation, so each BoundExport, comparing its saved generation, drops its pointer and its
 * reported flag on its next call. set_library_name only changes what the next load uses.
 */
#include <kelapi/binding.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace kelapi::binding {
namespace {

constexpr const char* kDefaultLibraryName = "kelapi";

struct LoadedLibrary {
  std::mutex mutex;
  std::string name = kDefaultLibraryName;
  HMODULE module = nullptr;
  // Starts at 1 while BoundExport::generation_ starts at 0, so every export clears its state and
  // binds on its first call.
  unsigned generation = 1;
  bool load_failure_reported = false;
  Reporter reporter;
};

LoadedLibrary& loaded() {
  // Built on first use, so the mutex and default name exist before any caller, whatever the order
  // of static initialization.
  static LoadedLibrary library;
  return library;
}

// Called without the lock held, so a reporter may call the library itself.
void report(const Reporter& reporter, const std::string& message) {
  if (reporter) {
    reporter(message);
  } else {
    std::fprintf(stderr, "%s\n", message.c_str());
  }
}

}  // namespace

void set_reporter(Reporter reporter) {
  LoadedLibrary& library = loaded();
  std::lock_guard lock(library.mutex);
  library.reporter = std::move(reporter);
}

void unload() {
  LoadedLibrary& library = loaded();
  std::lock_guard lock(library.mutex);
  if (library.module != nullptr) FreeLibrary(library.module);
  library.module = nullptr;
  library.load_failure_reported = false;
  ++library.generation;
}

void set_library_name(std::string name) {
  LoadedLibrary& library = loaded();
  std::lock_guard lock(library.mutex);
  library.name = name.empty() ? kDefaultLibraryName : std::move(name);
}

namespace detail {

unsigned generation() {
  LoadedLibrary& library = loaded();
  std::lock_guard lock(library.mutex);
  return library.generation;
}

FARPROC resolve(const char* symbol, bool& reported) {
  LoadedLibrary& library = loaded();
  std::string message;
  Reporter reporter;
  FARPROC function = nullptr;
  {
    std::lock_guard lock(library.mutex);
    // A failed load leaves module null, so each later resolve tries LoadLibraryA again; only the
    // first failure is reported until unload().
    if (library.module == nullptr) library.module = LoadLibraryA(library.name.c_str());
    if (library.module == nullptr) {
      if (!library.load_failure_reported) {
        library.load_failure_reported = true;
        message = std::string("kelapi: cannot load the Touch API library \"") + library.name +
                  "\" (error " + std::to_string(GetLastError()) + "); " + symbol +
                  " and every other library call fail";
      }
    } else {
      function = GetProcAddress(library.module, symbol);
      if (function == nullptr && !reported) {
        reported = true;
        message = std::string("kelapi: the Touch API library has no export \"") + symbol +
                  "\"; calls to it fail";
      }
    }
    // The reporter is copied under the lock so report() can run after it is released.
    if (!message.empty()) reporter = library.reporter;
  }
  if (!message.empty()) report(reporter, message);
  return function;
}

}  // namespace detail
}  // namespace kelapi::binding
