// The machine orchestration through the shared fixture: real managers and
// emulators, asked through the device manager sockets as the suite asks.
#include "manager_requests.h"
#include "scratch_root.h"
#include "test_machine.h"

#include "fwemu/description.h"
#include "kelc/controller_probe.h"
#include "kelc/machine.h"
#include "kelc/serial_port.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <map>

namespace kelc::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;

// Names of the processes in the status, in status order, for use with container matchers.
std::vector<std::string> process_names(const machine::MachineStatus& s) {
  std::vector<std::string> names;
  for (const auto& p : s.processes) names.push_back(p.name);
  return names;
}

TEST(RealTimeMachine, BuiltInControllersAnswerThroughTheirManagers) {
  const fwemu::MachineDescription builtin = fwemu::builtin_description();
  TestMachine m(fwemu::to_json(builtin));

  const auto s = machine::status(m.root());
  ASSERT_TRUE(s.up());
  // The built-in description runs on the real clock, unlike the linked descriptions used further
  // down.
  EXPECT_FALSE(s.virtual_clock);
  // An emulator process exists only for the serial controller, beside one manager per transport
  // and the companion.
  EXPECT_THAT(process_names(s),
              ::testing::UnorderedElementsAre("fwemu-RS232_DEVICE0", "nvtmgrd-usb", "nvtmgrd-rs232", "kelc-companion"));
  // The serial controller sits behind a real tty registered as COM1.
  const auto tty = SerialPort::com_port_path(1);
  ASSERT_TRUE(tty.has_value());
  EXPECT_THAT(tty->string(), ::testing::StartsWith("/dev/pts/"));

  // Probes each controller through its manager and expects the model from the description.
  for (const auto& c : builtin.controllers) {
    const ProbeResult probe = ask_model(c, false);
    EXPECT_TRUE(probe.answered) << c.name << ": " << probe.error;
    EXPECT_EQ(probe.model, c.model) << c.name;
  }
  // The emulator logs received frames; 01 55 54 0D is the model probe, made of the 0x01 start
  // byte, "UT" and a carriage return.
  EXPECT_THAT(m.frames("RS232_DEVICE0"), Contains("RS232_DEVICE0 rx 01 55 54 0D"));
}

// Two linked controllers, each with its own model and firmware; linked controllers start no
// process of their own, so only the two managers run.
const char* kTwoIdentities = R"({
  "controllers": [
    { "name": "USB_DEVICE0", "model": "ALPHA001", "firmware": "A1" },
    { "name": "RS232_DEVICE3", "attach": "linked", "model": "BRAVO002", "firmware": "B2" }
  ]
})";

TEST(LinkedMachine, ControllersAnswerWithTheirDescribedIdentity) {
  TestMachine m(kTwoIdentities);
  const auto s = machine::status(m.root());
  EXPECT_TRUE(s.virtual_clock) << "tests run on the virtual clock unless the description says otherwise";
  EXPECT_THAT(process_names(s), ::testing::ElementsAre("nvtmgrd-usb", "nvtmgrd-rs232"));

  const auto description = fwemu::parse_description(kTwoIdentities);
  // Controllers are looked up in the parsed description, so each probe uses the same settings the
  // machine was started with.
  const ProbeResult usb = ask_model(*description.find("USB_DEVICE0"), false);
  const ProbeResult rs232 = ask_model(*description.find("RS232_DEVICE3"), false);
  EXPECT_EQ(usb.model, "ALPHA001") << usb.error;
  EXPECT_EQ(rs232.model, "BRAVO002") << rs232.error;
  // The emulator's control channel reports the firmware string taken from the description.
  EXPECT_EQ(m.control("RS232_DEVICE3", {{"cmd", "status"}}).value("firmware", ""), "B2");
  EXPECT_THAT(m.frames("USB_DEVICE0"), Contains("USB_DEVICE0 rx 01 55 54 0D"));
  // clear_frames empties the frame log, so later checks see only new traffic.
  m.clear_frames("USB_DEVICE0");
  EXPECT_TRUE(m.frames("USB_DEVICE0").empty());
}

// The check of kelc machine up asks every controller beside its line: a
// caller in the middle of an exchange keeps its reply, and the check sees
// no other caller's bytes.
TEST(LinkedMachine, ProbeOfAllControllersLeavesCallersAlone) {
  TestMachine m(kTwoIdentities);
  const auto description = fwemu::parse_description(kTwoIdentities);
  m.clear_frames("USB_DEVICE0");
  // Device 0, the 0x01 start byte, "GP81" and a carriage return: the layout exchange_frame writes,
  // but sent here without reading the reply.
  const std::vector<uint8_t> read_word{0x00, 0x01, 'G', 'P', '8', '1', 0x0D};
  // The write leaves a reply pending in the USB manager, and the probe that follows must not
  // consume it.
  ASSERT_TRUE(manager_request(kUsbManager, kelapi::Request::Write, read_word, 0));

  // RS232_DEVICE3 is told to stay silent, so its probe fails while the USB probe must still
  // succeed.
  ASSERT_NO_THROW(m.control("RS232_DEVICE3", {{"cmd", "fault"}, {"mode", "silent"}}));
  // Results come back in the order the controllers were given.
  const auto probes = ask_models(m.root(), description.controllers);
  ASSERT_EQ(probes.size(), 2u);
  EXPECT_TRUE(probes[0].answered) << probes[0].error;
  EXPECT_EQ(probes[0].model, "ALPHA001");
  EXPECT_FALSE(probes[1].answered);
  EXPECT_THAT(probes[1].error, HasSubstr("silent"));

  // Gives the emulator time to answer GP81 before the pending length is read.
  Sleep(50);
  const auto waiting = manager_request(kUsbManager, kelapi::Request::ReadLength, {0x00}, 4);
  ASSERT_TRUE(waiting);
  // The first byte of the four-byte little-endian length shows six reply bytes still waiting for
  // the caller.
  EXPECT_EQ((*waiting)[0], 6u) << "the caller's reply to GP81 is still there, whole";
  EXPECT_THAT(m.frames("USB_DEVICE0"), Contains("USB_DEVICE0 rx 01 47 50 38 31 0D"));
  EXPECT_THAT(m.frames("USB_DEVICE0"), ::testing::Not(Contains("USB_DEVICE0 rx 01 55 54 0D"))) << "no UT went on the line";
}

TEST(LinkedMachine, StoppedManagersLeaveNothingAndStartAgainOnTheSameRoot) {
  // The fixture's default machine is built from linked_description and runs exactly two processes.
  TestMachine m;
  const auto controller = *fwemu::parse_description(linked_description()).find("USB_DEVICE0");
  std::vector<int> pids;
  for (const auto& p : machine::status(m.root()).processes) pids.push_back(p.pid);
  ASSERT_EQ(pids.size(), 2u);
  // A fault is set before stopping, to show that a restart drops it.
  ASSERT_NO_THROW(m.control("USB_DEVICE0", {{"cmd", "fault"}, {"mode", "nak"}}));

  // Stopping ends the processes but keeps the root and its files, so the same root can start
  // again.
  m.stop_managers();
  for (int pid : pids) EXPECT_TRUE(process_gone(pid)) << pid;
  const auto stopped = machine::status(m.root());
  EXPECT_FALSE(stopped.up());
  EXPECT_TRUE(stopped.processes.empty());
  EXPECT_TRUE(stopped.sockets.empty());
  // With the managers gone, the probe gets no answer.
  EXPECT_FALSE(ask_model(controller, false).answered);
  EXPECT_TRUE(fs::exists(m.root() / "emu" / "USB_DEVICE0" / "eeprom.bin")) << "the root is kept";

  m.start_managers();
  EXPECT_TRUE(machine::status(m.root()).up());
  const ProbeResult probe = ask_model(controller, false);
  EXPECT_TRUE(probe.answered) << "a restarted controller starts without the old fault: " << probe.error;
}

// Calling up directly on a running root must throw, and the error names a process that runs.
TEST(LinkedMachine, UpRefusesARootThatIsAlreadyUp) {
  TestMachine m;
  try {
    machine::up(m.root(), fwemu::parse_description(linked_description()), machine::own_bin_dir());
    FAIL() << "a second up on a running root was accepted";
  } catch (const machine::MachineError& e) {
    EXPECT_THAT(e.what(), HasSubstr("already up"));
    EXPECT_THAT(e.what(), HasSubstr("nvtmgrd-usb"));
  }
  EXPECT_TRUE(machine::status(m.root()).up());
}

// One manager killed: up again with the same description starts just that
// one; another description is refused while anything still runs.
TEST(LinkedMachine, UpCompletesAPartlyRunningMachine) {
  TestMachine m;
  // Reads the description the running machine recorded under run/, so the second up uses exactly
  // that description.
  std::ifstream in(m.root() / "run" / "machine.json");
  const std::string running_json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto description = fwemu::parse_description(running_json);
  std::map<std::string, int> before;
  for (const auto& p : machine::status(m.root()).processes) before[p.name] = p.pid;
  // Killing and reaping the USB manager leaves the machine partly running.
  ASSERT_EQ(::kill(before.at("nvtmgrd-usb"), SIGKILL), 0);
  ASSERT_EQ(::waitpid(before.at("nvtmgrd-usb"), nullptr, 0), before.at("nvtmgrd-usb"));

  // Dropping the last controller makes a different description, which must be refused while the
  // RS232 manager still runs.
  auto other = description;
  other.controllers.pop_back();
  try {
    machine::up(m.root(), other, machine::own_bin_dir(), {.detach = false});
    FAIL() << "a partly running machine was completed from another description";
  } catch (const machine::MachineError& e) {
    EXPECT_THAT(e.what(), HasSubstr("runs another description"));
  }

  // up returns every process that runs afterwards, both those kept and those restarted.
  const auto running = machine::up(m.root(), description, machine::own_bin_dir(), {.detach = false});
  std::map<std::string, int> after;
  for (const auto& p : running) after[p.name] = p.pid;
  EXPECT_EQ(after.size(), before.size());
  // The surviving manager keeps its pid; only the killed one is replaced.
  EXPECT_EQ(after.at("nvtmgrd-rs232"), before.at("nvtmgrd-rs232")) << "a running manager was restarted";
  EXPECT_NE(after.at("nvtmgrd-usb"), before.at("nvtmgrd-usb"));
  EXPECT_TRUE(machine::status(m.root()).up());
  for (const auto& c : description.controllers) EXPECT_TRUE(ask_model(c, false).answered) << c.name;
}

TEST(LinkedMachine, DownClearsWhatAKilledProgramLeftBehind) {
  TestMachine m;
  const auto before = machine::status(m.root());
  int usb_pid = 0;
  for (const auto& p : before.processes)
    if (p.name == "nvtmgrd-usb") usb_pid = p.pid;
  ASSERT_GT(usb_pid, 0);
  ASSERT_EQ(::kill(usb_pid, SIGKILL), 0);
  ASSERT_EQ(::waitpid(usb_pid, nullptr, 0), usb_pid);  // the fixture's programs are our children

  const auto after = machine::status(m.root());
  EXPECT_FALSE(after.up());
  // Status still lists the killed manager, marked not running, beside the others, which are.
  for (const auto& p : after.processes) EXPECT_EQ(p.running, p.name != "nvtmgrd-usb") << p.name;
  bool stale_socket = false;
  // The killed USB manager's socket file remains on disk but no longer listens.
  for (const auto& socket : after.sockets)
    if (socket.path.filename() == "NvtUsbMgr") stale_socket = !socket.listening;
  EXPECT_TRUE(stale_socket) << "a killed manager leaves its socket behind";

  // down stops only what still runs, here the RS232 manager, and removes the stale records and
  // sockets as well.
  const auto stopped = machine::down(m.root());
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0].name, "nvtmgrd-rs232");
  const auto down = machine::status(m.root());
  EXPECT_TRUE(down.processes.empty());
  EXPECT_TRUE(down.sockets.empty());
}

// A bin folder where the emulator is real and the manager is a stand-in that
// misbehaves, or missing altogether.
struct BrokenManager {
  const char* name;
  const char* script;  // nullptr: no nvtmgrd at all
  // Fragments the up error must contain: the manager's command line, and the reason or the
  // manager's stderr line.
  std::vector<std::string> expected;
};
// Names the case in test listings.
void PrintTo(const BrokenManager& c, std::ostream* os) { *os << c.name; }


class MachineStartup : public ::testing::TestWithParam<BrokenManager> {};

TEST_P(MachineStartup, FailureNamesTheProgramAndStopsWhatStarted) {
  ScratchRoot scratch;
  // The bin folder sits beside the scratch root and holds a symlink to the real emulator plus the
  // broken manager; up is pointed at it instead of own_bin_dir.
  const fs::path bin = scratch.path().parent_path() / "bin";
  fs::create_directories(bin);
  fs::create_symlink(machine::own_bin_dir() / "fwemu", bin / "fwemu");
  if (GetParam().script) {
    const fs::path manager = scratch.write_file("bin/nvtmgrd", GetParam().script);
    // owner_all makes the script executable.
    fs::permissions(manager, fs::perms::owner_all);
  }
  machine::UpOptions options;
  options.detach = false;
  // A short ready wait, so the NeverReady case fails after two seconds instead of lasting the
  // script's 30-second sleep.
  options.ready_timeout = std::chrono::milliseconds(2000);
  try {
    machine::up(scratch.path(), fwemu::builtin_description(), bin, options);
    FAIL() << "up succeeded with a broken manager";
  } catch (const machine::MachineError& e) {
    for (const auto& part : GetParam().expected) EXPECT_THAT(e.what(), HasSubstr(part));
  }
  // The emulator that had started is stopped again and nothing is recorded.
  const auto s = machine::status(scratch.path());
  EXPECT_TRUE(s.processes.empty());
  // Sockets may remain on disk, but none may still be listening.
  for (const auto& socket : s.sockets) EXPECT_FALSE(socket.listening) << socket.path;
}

// Three ways the manager fails: absent from bin, exiting at once with status 3 and a stderr line,
// or running without ever reporting ready. In the last two, the stderr line must be quoted in the
// error.
INSTANTIATE_TEST_SUITE_P(
    BrokenManagers, MachineStartup,
    ::testing::Values(
        BrokenManager{"Missing", nullptr, {"nvtmgrd --role usb", "does not exist"}},
        BrokenManager{"ExitsAtOnce", "#!/bin/sh\necho 'cannot bind the device socket' >&2\nexit 3\n",
                      {"nvtmgrd --role usb exited with status 3", "cannot bind the device socket"}},
        BrokenManager{"NeverReady", "#!/bin/sh\necho 'waiting for nothing' >&2\nexec sleep 30\n",
                      {"nvtmgrd --role usb did not report ready within 2000 ms", "waiting for nothing"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(MachineStartup, TooLongARootIsRefusedBeforeAnythingStarts) {
  // A root whose last component alone is 120 characters must be refused before anything is
  // created, not even the folder itself.
  const fs::path root = fs::temp_directory_path() / std::string(120, 'r');
  EXPECT_THROW(machine::up(root, fwemu::builtin_description(), machine::own_bin_dir()), machine::MachineError);
  EXPECT_FALSE(fs::exists(root));
}

}  // namespace
}  // namespace kelc::test
