/*
 * Builds a throwaway machine root for each test and drives it through the machine library. The
 * constructor settles the clock mode, creates a temporary directory, points this process at it and
 * brings the managers up without detaching; it removes the root again if that fails. The
 * destructor records the virtual time reached, brings the machine down and deletes the root.
 * earlier_machines_ms is shared by every TestMachine of the process, so each new virtual clock
 * starts beyond replies still owed from earlier machines.
 */
#include "test_machine.h"

#include "kelc/control_socket.h"
#include "kelc/host.h"
#include "kelc/machine.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace kelc::test {

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string, with no error.
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void truncate_file(const fs::path& path) {
  std::error_code ec;
  // Errors are ignored, and a missing file stays missing instead of being created.
  if (fs::exists(path, ec)) fs::resize_file(path, 0, ec);
}

fs::path make_temporary_root() {
  std::string pattern = (fs::temp_directory_path() / "kelc-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the pattern in place, so pattern then holds the created
  // directory.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary machine root in " + pattern);
  return fs::path(pattern);
}

fwemu::MachineDescription settle_description(const std::string& json_text) {
  fwemu::MachineDescription description = fwemu::parse_description(json_text);
  // Tests run on the virtual clock unless they ask for real time.
  if (!nlohmann::json::parse(json_text).contains("virtual_clock")) description.virtual_clock = true;
  return description;
}

void bring_up(const fs::path& root, const std::string& description_json) {
  machine::UpOptions options;
  options.detach = false;
  // The settled JSON is parsed again here, so stopping and restarting gives the same machine as
  // the first bring-up.
  machine::up(root, fwemu::parse_description(description_json), machine::own_bin_dir(), options);
}

}  // namespace

std::string linked_description() {
  return R"({
  "numbering": "current",
  "virtual_clock": true,
  "controllers": [
    { "name": "USB_DEVICE0", "interface": "usb", "attach": "linked",
      "pid": "1000", "model": "QXRB7200", "firmware": "V32110", "capability": 4 },
    { "name": "RS232_DEVICE0", "interface": "rs232", "attach": "linked", "com": 1,
      "model": "QXRB7200", "firmware": "V30100", "capability": 4 }
  ]
})";
}

namespace {
// This is longer than the 1.5 s wait the library allows for owed replies, which leaves a margin.
constexpr uint64_t kEarlierRepliesExpireMs = 2000;
// The latest virtual time an earlier machine of this process reached.
uint64_t earlier_machines_ms = 0;
}  // namespace

TestMachine::TestMachine(std::string description_json)
    : description_json_(fwemu::to_json(settle_description(description_json))) {
  root_ = make_temporary_root();
  // The root is set before bring-up, so this process's clock and paths already refer to it.
  kelc::set_machine_root(root_);
  try {
    bring_up(root_, description_json_);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    throw;
  }
  // A fresh virtual clock starts at 0. The library of this process may still
  // count replies owed by an earlier test's controllers, stamped on that
  // machine's clock; it waits for them at most 1.5 s, so start past them.
  if (kelc::virtual_clock_enabled()) {
    // If an earlier machine reached 7300 ms, this clock is advanced to 9300 ms. It is never moved
    // backwards.
    const uint64_t start = earlier_machines_ms + kEarlierRepliesExpireMs;
    if (kelc::now_ms() < start) kelc::advance_ms(start - kelc::now_ms());
  }
}

TestMachine::~TestMachine() {
  // Taking the maximum keeps a shorter later test from lowering the mark for the next machine.
  if (kelc::virtual_clock_enabled()) earlier_machines_ms = std::max(earlier_machines_ms, kelc::now_ms());
  try {
    machine::down(root_);
  } catch (...) {
    // The root goes anyway; nothing to report from a destructor.
  }
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

const fs::path& TestMachine::root() const { return root_; }

std::vector<std::string> TestMachine::frames(std::string_view controller) const {
  // A missing log gives no lines instead of an error.
  std::ifstream in(root_ / "emu" / std::string(controller) / "frames.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void TestMachine::clear_frames(std::string_view controller) const {
  truncate_file(root_ / "emu" / std::string(controller) / "frames.log");
}

nlohmann::json TestMachine::control(std::string_view controller, const nlohmann::json& request) const {
  const std::string answer =
      kelc::control_round_trip(kelc::control_socket_path(root_, controller), request.dump());
  try {
    return nlohmann::json::parse(answer);
  } catch (const nlohmann::json::exception& e) {
    // The raw answer is put into the message, because the parse error alone would not show what
    // came back.
    throw std::runtime_error("control socket of " + std::string(controller) + " answered no JSON: " + answer);
  }
}

std::string TestMachine::debug_log() const { return read_text(root_ / "run" / "debug.log"); }

void TestMachine::clear_debug_log() const { truncate_file(root_ / "run" / "debug.log"); }

void TestMachine::stop_managers() { machine::down(root_); }

void TestMachine::start_managers() { bring_up(root_, description_json_); }

}  // namespace kelc::test
