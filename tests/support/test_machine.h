#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>
namespace kelc::test {
// One linked USB controller (USB_DEVICE0) and one linked RS232 controller (RS232_DEVICE0, COM1), virtual clock on.
std::string linked_description();
class TestMachine {
 public:
  // Makes a fresh temporary root, points this process at it (kelc::set_machine_root),
  // brings the machine up from the description (virtual clock on unless the JSON says "virtual_clock": false),
  // and waits until every manager is ready. Throws std::runtime_error with a clear message on failure.
  explicit TestMachine(std::string description_json = linked_description());
  ~TestMachine();  // brings the machine down and removes the root
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;
  const std::filesystem::path& root() const;
  std::vector<std::string> frames(std::string_view controller) const;  // lines of emu/<controller>/frames.log
  void clear_frames(std::string_view controller) const;
  nlohmann::json control(std::string_view controller, const nlohmann::json& request) const;  // control socket round trip
  std::string debug_log() const;   // contents of run/debug.log ("" when missing)
  void clear_debug_log() const;
  void stop_managers();    // machine down (root kept)
  void start_managers();   // machine up again on the same root

 private:
  std::filesystem::path root_;
  std::string description_json_;  // as brought up, clock mode settled
};
}  // namespace kelc::test
