// What the API tests share: a machine brought up per test, the frames a
// controller received, and a direct line to a manager for looking at what
// the library changed there.
#pragma once

#include "frame_lines.h"

#include <gtest/gtest.h>

#include <kelapi/kelapi.h>
#include <kelapi/request_codes.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_machine.h"

namespace kelapi::test {

// A description of linked controllers, virtual clock on. Each entry is a
// controller object's JSON without braces, e.g. R"("name":"RS232_DEVICE9","com":10)".
std::string description_of(const std::vector<std::string>& controllers, bool virtual_clock = true);


// Ends every connection a test left open, so the library's shared manager
// handles are closed when the next test starts.
void close_all_connections();

// One request sent straight to a manager, beside the library: how tests look
// at manager state the library changed.
std::optional<std::vector<uint8_t>> ask_manager(const char* device_name, Request request,
                                                std::vector<uint8_t> input, size_t output_size);

// Calls an export published only under its decorated name.
KelapiGetUSBControllerName bound_get_usb_controller_name();
KelapiSetUpEventHandle bound_set_up_event_handle();

// Sockets this process holds open: each open manager handle is one.
int open_socket_count();

// The controller's 64 EEPROM words, as its control socket reports them.
std::vector<uint16_t> eeprom_words(const kelc::test::TestMachine& machine, std::string_view controller);

// A fault for the controller's next `frames` answered frames (0: until cleared).
void set_fault(const kelc::test::TestMachine& machine, std::string_view controller, std::string_view mode,
               int frames = 0, int late_ms = 0);

// Puts a word into a controller parameter over the channel ("SP", the
// acknowledge thrown away): a test's arrangement, not under test.
void put_parameter(int handle, uint8_t address, uint16_t word);

// "SPAA" + the four digits of the word, as the frame log shows an "SP" frame.
std::string set_parameter_hex(uint8_t address, uint16_t word);

// A registry value's data; nothing when the key or value is missing.
std::optional<std::vector<uint8_t>> registry_value(HKEY root, const std::string& key, const char* name);
std::optional<DWORD> registry_dword(HKEY root, const std::string& key, const char* name);

// Where the USB manager keeps its settings and those of one controller.
inline const std::string kUsbManagerKey = "SYSTEM\\CurrentControlSet\\Services\\NvtUsb\\Parameters";
inline const std::string kRs232ManagerKey = "SYSTEM\\CurrentControlSet\\Services\\NvtRs232\\Parameters";

// A machine with the linked USB_DEVICE0 and RS232_DEVICE0, both discovered.
class LinkedMachineTest : public ::testing::Test {
 protected:
  explicit LinkedMachineTest(std::string description = kelc::test::linked_description());
  void TearDown() override { close_all_connections(); }

  kelc::test::TestMachine machine;
  int usb = -1;    // open connection to USB_DEVICE0
  int rs232 = -1;  // open connection to RS232_DEVICE0
};

}  // namespace kelapi::test
