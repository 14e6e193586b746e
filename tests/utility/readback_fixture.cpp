/*
 * Runs window tests against the read-back double library on a private virtual clock, without an
 * emulated machine. SetUp makes a temporary clock root, points the kelapi binding at the double,
 * binds the double's control exports and clears its tables. Tests set values and replies through
 * those exports, then read back what was written. TearDown undoes the setup in reverse order and
 * restores the default library name.
 */
#include "readback_fixture.h"

#include <kelc/host.h>

#include <stdlib.h>

namespace panelora::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDouble = "libreadback-double.so";

// An export of the stand-in with its own signature (through the generic
// function type, which any function pointer converts to and from).
template <typename Function>
Function* bind_export(HMODULE module, const char* name) {
  // GetProcAddress gives null for a missing export; SetUp checks every binding for that.
  return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

void ReadbackTest::SetUp() {
  // A root of its own for the clock only: the stand-in needs no managers.
  std::string pattern = (fs::temp_directory_path() / "panelora-clock-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  clock_root_ = pattern;
  kelc::prepare_machine_root(clock_root_);
  kelc::enable_virtual_clock(clock_root_);
  kelc::set_machine_root(clock_root_);

  // Unloading first makes the next bound call load the new library name.
  kelapi::binding::unload();
  kelapi::binding::set_library_name(kDouble);
  kelapi::binding::set_reporter([](std::string_view) {});  // the stand-in lacks most exports on purpose
  // A separate handle, used only to reach the readback_double_ control exports.
  module_ = LoadLibraryA(kDouble);
  ASSERT_NE(module_, nullptr);
  set_ = bind_export<void(const char*, int)>(module_, "readback_double_set");
  set_text_ = bind_export<void(const char*, const char*)>(module_, "readback_double_set_text");
  reply_ = bind_export<void(const char*, const char*, int)>(module_, "readback_double_reply");
  standing_reply_ = bind_export<void(const char*, const char*, int)>(module_, "readback_double_standing_reply");
  commands_ = bind_export<int(char*, int)>(module_, "readback_double_commands");
  report_modes_ = bind_export<int(int*, int)>(module_, "readback_double_report_modes");
  lengths_ = bind_export<int(int*, int)>(module_, "readback_double_driver_version_lengths");
  reset_ = bind_export<void()>(module_, "readback_double_reset");
  ASSERT_TRUE(set_ && set_text_ && reply_ && standing_reply_ && commands_ && report_modes_ && lengths_ && reset_);
  // Each test starts from empty tables.
  reset_();
}

void ReadbackTest::TearDown() {
  // The window goes before the library is freed and the binding unloaded.
  window_.reset();
  if (module_ != nullptr) FreeLibrary(module_);
  kelapi::binding::unload();
  // Restores the default library name and reporter, so later tests bind the usual library.
  kelapi::binding::set_library_name("kelapi");
  kelapi::binding::set_reporter({});
  std::error_code ignored;
  fs::remove_all(clock_root_, ignored);
}

frmMain& ReadbackTest::window_on_stand_in() {
  window_ = std::make_unique<frmMain>(dialogs, folder);
  // The controller name is set by hand because no load step runs here.
  window_->module1.ctrlname = "USB_DEVICE0";
  return *window_;
}

std::vector<std::string> ReadbackTest::written() const {
  // The first call passes nullptr and only measures the length. One extra byte is added because
  // the copy happens only when capacity exceeds the length, and it also writes the terminating
  // nul. For example, "UT\nGP01\n" has length 8, so the buffer is 9.
  std::string all(static_cast<std::size_t>(commands_(nullptr, 0)) + 1, '\0');
  commands_(all.data(), static_cast<int>(all.size()));
  // Drops the terminating nul.
  all.resize(all.size() - 1);
  std::vector<std::string> commands;
  // The text is split at each line feed; the trailing one leaves no empty last entry, and empty
  // text yields no commands.
  for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
    commands.push_back(all.substr(start, end - start));
  return commands;
}

std::vector<int> ReadbackTest::report_modes_set() const {
  std::vector<int> modes(16);
  // The vector is shrunk or grown to the count the library reports.
  modes.resize(static_cast<std::size_t>(report_modes_(modes.data(), 16)));
  return modes;
}

std::vector<int> ReadbackTest::driver_version_lengths() const {
  std::vector<int> lengths(16);
  lengths.resize(static_cast<std::size_t>(lengths_(lengths.data(), 16)));
  return lengths;
}

}  // namespace panelora::test
