// What the older builds' tests share: a machine with the earlier managers
// and the companion service, one build loaded, and looks at the registry,
// the companion's log and the frames a controller received.
#pragma once

#include "frame_lines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include "legacy_build.h"
#include "test_machine.h"

namespace kelapi::test {

// The linked USB_DEVICE0 and RS232_DEVICE0 (COM1) on the older numbering,
// with the companion service; virtual clock on. `extra` adds top-level
// fields, e.g. R"("companion":"none")" replaces the companion.
std::string older_description(std::string_view extra = {});

// Lines of a file under the machine's run/ folder ("companion.log", "beep.log").
std::vector<std::string> run_log(const kelc::test::TestMachine& machine, std::string_view file);

// Values of the suite's key HKLM\SYSTEM\CurrentControlSet\Control\NvtApp and
// of the autostart key; nothing when missing.
inline constexpr const char* kAppKey = "SYSTEM\\CurrentControlSet\\Control\\NvtApp";
inline constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
std::optional<DWORD> registry_dword(const char* key, const char* name);
std::optional<std::string> registry_text(const char* key, const char* name);
void set_registry_dword(const char* key, const char* name, DWORD value);
void set_registry_text(const char* key, const char* name, std::string_view text);
void delete_registry_value(const char* key, const char* name);

// Waits in real time (another program is getting there) until the
// condition holds; false when the timeout passes first.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Stops the running companion service through the service control manager.
void stop_companion_service();

// A machine on the older numbering with one build loaded, and the
// connections a test starts with.
class OlderMachineTest : public ::testing::Test {
 protected:
  explicit OlderMachineTest(std::string description = older_description(),
                            std::string_view build_file_name = kLegacyBuild);
  // Ends the connections left open and any right-button program a test
  // started, before the machine goes.
  void TearDown() override;

  kelc::test::TestMachine machine;
  LoadedBuild build;
  LegacyExports api;
  int usb = -1;    // open connection to USB_DEVICE0
  int rs232 = -1;  // open connection to RS232_DEVICE0
};

}  // namespace kelapi::test
