#include "kelc/machine.h"

#include "child_process.h"
#include "desktop_checks.h"
#include "pid_files.h"
#include "kelc/host.h"
#include "kelc/socket_access.h"
#include "kelc/version_record.h"

#include <windows.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <system_error>

namespace kelc::machine {

namespace fs = std::filesystem;

namespace {

// Programs get the root on their command line and the pid check compares it
// as text, so every entry point settles on one spelling of it.
fs::path settled(const fs::path& root) { return fs::weakly_canonical(fs::absolute(root)); }

bool socket_listening(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) return false;
  text.copy(address.sun_path, text.size());
  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd) return false;
  return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

std::vector<fs::path> socket_files(const fs::path& root) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root / "run" / "dev", ec))
    if (entry.is_socket(ec)) out.push_back(entry.path());
  for (const auto& entry : fs::directory_iterator(root / "run" / "emu", ec))
    if (entry.path().extension() == ".ctl" && entry.is_socket(ec)) out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

void check_socket_room(const fs::path& root) {
  // The longest socket path the machine serves must fit a sockaddr_un.
  const fs::path longest = root / "run" / "emu" / "RS232_DEVICE9.ctl";
  if (longest.string().size() >= sizeof(sockaddr_un{}.sun_path))
    throw MachineError("machine root " + root.string() + " is too long for Unix socket paths under it (at most " +
                       std::to_string(sizeof(sockaddr_un{}.sun_path) - 1 - (longest.string().size() - root.string().size())) +
                       " characters)");
}

// Two kelc runs on one root take turns: up and down each see the records
// the other left complete.
class MachineLock {
 public:
  explicit MachineLock(const fs::path& root) {
    kelc::create_folders(pid_dir(root));
    const fs::path file = pid_dir(root) / ".lock";
    fd_.reset(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd_) throw MachineError("cannot open " + file.string());
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) throw MachineError("cannot lock " + file.string());
    }
  }

 private:
  UniqueFd fd_;  // closing it releases the lock
};

// Clears the records of programs that are gone; returns those that still run.
std::vector<PidRecord> live_records(const fs::path& root) {
  std::vector<PidRecord> live;
  for (const auto& record : read_pid_files(root)) {
    if (is_machine_process(record.pid, root)) {
      live.push_back(record);
    } else {
      reap_if_dead_child(record.pid);
      remove_pid_file(root, record.name);
    }
  }
  return live;
}

void set_clock_mode(const fs::path& root, bool virtual_clock) {
  const fs::path vclock = root / "run" / "vclock";
  if (virtual_clock) {
    // Kept when present: processes that mapped it keep one clock with the
    // programs about to start.
    if (!fs::exists(vclock)) kelc::enable_virtual_clock(root);
  } else {
    std::error_code ignored;
    fs::remove(vclock, ignored);
  }
}

std::vector<LaunchSpec> emulators_for(const fs::path& root, const fwemu::MachineDescription& description,
                                     const fs::path& bin_dir, bool detach) {
  std::vector<LaunchSpec> emulators;
  for (const auto& c : description.controllers)
    if (c.attach == fwemu::Attach::Serial)
      emulators.push_back({"fwemu-" + c.name, bin_dir / "fwemu", {"--controller", c.name}, root, detach});
  return emulators;
}

std::vector<LaunchSpec> managers_for(const fs::path& root, const fwemu::MachineDescription& description,
                                     const fs::path& bin_dir, bool detach) {
  std::vector<LaunchSpec> managers;
  // Only interfaces that have controllers get a manager: a machine without
  // RS232 controllers has no \\.\NvtRs232D, like a PC without that driver.
  if (!description.of(fwemu::Interface::Usb).empty())
    managers.push_back({"nvtmgrd-usb", bin_dir / "nvtmgrd", {"--role", "usb"}, root, detach});
  // Without a preinstalled RS232 driver the manager comes as an installed
  // service (kelc::start_auto_start_services), not from the machine.
  if (!description.of(fwemu::Interface::Rs232).empty() && description.rs232_driver_preinstalled)
    managers.push_back({"nvtmgrd-rs232", bin_dir / "nvtmgrd", {"--role", "rs232"}, root, detach});
  return managers;
}

void set_value(const std::string& path, const char* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  const bool written =
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
          ERROR_SUCCESS &&
      RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
  if (key != nullptr) RegCloseKey(key);
  if (!written) throw MachineError("cannot write " + std::string(name) + " under HKLM\\" + path);
}

void set_text(const std::string& path, const char* name, const std::string& text, DWORD type = REG_SZ) {
  set_value(path, name, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

void set_dword(const std::string& path, const char* name, DWORD value) {
  set_value(path, name, REG_DWORD, &value, sizeof value);
}

// What installing the USB driver from its INF leaves, as the device
// installer writes it for a driver installed later: the NvtUsb service with
// its image, the INF kept as oem<N>.inf (and its .pnf), and each controller's
// device node bound to a driver key naming that INF. Without them the
// remover would take the device but leave the driver behind.
void record_usb_driver_install(const fs::path& root, const fwemu::MachineDescription& description) {
  const std::string service = "SYSTEM\\CurrentControlSet\\Services\\NvtUsb";
  set_dword(service, "Type", 1);          // kernel driver
  set_dword(service, "Start", 3);         // on demand: started with its device
  set_dword(service, "ErrorControl", 1);
  set_text(service, "ImagePath", "\\SystemRoot\\system32\\DRIVERS\\NVTUSB.sys", REG_EXPAND_SZ);

  const fs::path inf_folder = root / "c" / "WINDOWS" / "inf";
  fs::create_directories(inf_folder);
  const std::string inf_name = "oem0.inf";
  if (!kelc::find_in_folder(inf_folder, inf_name)) {
    write_file_atomically(inf_folder / inf_name,
                          "[Version]\r\nSignature = \"$Windows NT$\"\r\nClass = HIDClass\r\n"
                          "ClassGuid = {745a17a0-74d3-11d0-b6fe-00a0c90f57da}\r\nProvider = %Mfg%\r\n"
                          "DriverVer = 01/01/2008,2.1.0.7\r\n"
                          "[Manufacturer]\r\n%Mfg% = Models\r\n"
                          "[Models]\r\n%Desc% = Usb_Install, USB\\Vid_1391&Pid_1000, USB\\Vid_1391&Pid_2000\r\n"
                          "[Usb_Install.NT]\r\nCopyFiles = Usb_Files\r\n[Usb_Files]\r\nNVTUSB.sys\r\n"
                          "[Usb_Install.NT.Services]\r\nAddService = NvtUsb, 0x00000002, Usb_Service\r\n"
                          "[Usb_Service]\r\nServiceType = 1\r\nStartType = 3\r\nErrorControl = 1\r\n"
                          "ServiceBinary = %12%\\NVTUSB.sys\r\n"
                          "[Strings]\r\nMfg = \"Velqor\"\r\nDesc = \"Velqor USB Touch Controller\"\r\n");
    write_file_atomically(inf_folder / "oem0.pnf", "precompiled oem0.inf\n");
  }

  const std::string hid_class = "{745a17a0-74d3-11d0-b6fe-00a0c90f57da}";
  int number = 0;
  for (const auto& controller : description.of(fwemu::Interface::Usb)) {
    char driver[16];
    std::snprintf(driver, sizeof driver, "%04d", number++);
    const std::string driver_key = "SYSTEM\\CurrentControlSet\\Control\\Class\\" + hid_class + "\\" + driver;
    set_text(driver_key, "InfPath", inf_name);
    set_text(driver_key, "InfSection", "Usb_Install");
    set_text(driver_key, "MatchingDeviceId", "usb\\vid_1391&pid_" + controller->pid);
    set_text(driver_key, "DriverVersion", "2.1.0.7");
    // The manager publishes the rest of the node when it starts and keeps this.
    const std::string node =
        "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_1391&PID_" + controller->pid + "\\" + controller->name;
    set_text(node, "Driver", hid_class + "\\" + driver);
    set_text(node, "Service", "NvtUsb");
  }
}

// What the suite's installer leaves on a PC that has the drivers: the
// settings key the library writes into but never creates, and the driver
// files whose version records the utility shows.
void prepare_installed_suite(const fs::path& root, const fwemu::MachineDescription& description) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\NvtApp", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    throw MachineError("cannot create the suite's settings key in the registry of " + root.string());
  RegCloseKey(key);

  const fs::path drivers = root / "c" / "WINDOWS" / "system32" / "drivers";
  std::vector<std::string> files;
  if (!description.of(fwemu::Interface::Usb).empty()) files.push_back("NVTUSB.sys");
  if (!description.of(fwemu::Interface::Rs232).empty() && description.rs232_driver_preinstalled)
    files.push_back("NvtRs232.sys");
  for (const auto& name : files) {
    // An installed driver (Comrig) brings its own file; keep it.
    if (kelc::find_in_folder(drivers, name)) continue;
    if (!kelc::write_version_file(drivers / name, 2, 1, 0, 7))
      throw MachineError("cannot write the driver file " + (drivers / name).string());
  }
  if (!description.of(fwemu::Interface::Usb).empty()) record_usb_driver_install(root, description);
}

// The companion the description asks for runs beside the managers. The
// older suite's is a Win32 service: its record carries the service name, so
// the host's service control manager sees it running and can stop it.
std::vector<LaunchSpec> companion_for(const fs::path& root, const fwemu::MachineDescription& description,
                                      const fs::path& bin_dir, bool detach) {
  switch (description.companion) {
    case fwemu::Companion::Window:
      return {{"kelc-companion", bin_dir / "kelc-companion", {}, root, detach}};
    case fwemu::Companion::Service:
      return {{"Sorvane Service", bin_dir / "kelc-companion-service", {}, root, detach}};
    case fwemu::Companion::None:
      break;
  }
  return {};
}

const PidRecord* find_record(const std::vector<PidRecord>& records, std::string_view name) {
  const auto it = std::find_if(records.begin(), records.end(), [&](const PidRecord& r) { return r.name == name; });
  return it == records.end() ? nullptr : &*it;
}

std::string listed_records(const std::vector<PidRecord>& records) {
  std::string names;
  for (const auto& r : records) names += (names.empty() ? "" : ", ") + r.name + " (pid " + std::to_string(r.pid) + ")";
  return names;
}

std::optional<std::string> running_description_json(const fs::path& root) {
  std::ifstream in(root / "run" / "machine.json");
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  try {
    return fwemu::to_json(fwemu::parse_description(text.str()));
  } catch (const fwemu::DescriptionError&) {
    return std::nullopt;
  }
}

// A machine that is partly up (a program died or was killed) is completed:
// the programs still running stay, the missing ones are started. Only the
// same description can complete it, and a machine that is wholly up is
// refused. A serial emulator that starts again makes a new line, so an RS232
// manager still holding the old one is restarted with it. Returns the
// records of the programs that keep running.
std::vector<PidRecord> keep_for_completion(const fs::path& root, const fwemu::MachineDescription& description,
                                           const fs::path& bin_dir, std::vector<PidRecord> live) {
  if (running_description_json(root) != fwemu::to_json(description))
    throw MachineError("the machine at " + root.string() + " runs another description: " + listed_records(live) +
                       "; bring it down first (kelc machine down)");
  std::vector<LaunchSpec> wanted = emulators_for(root, description, bin_dir, true);
  const bool emulator_missing =
      std::any_of(wanted.begin(), wanted.end(), [&](const LaunchSpec& s) { return !find_record(live, s.name); });
  for (auto& group : {managers_for(root, description, bin_dir, true), companion_for(root, description, bin_dir, true)})
    wanted.insert(wanted.end(), group.begin(), group.end());
  if (std::all_of(wanted.begin(), wanted.end(), [&](const LaunchSpec& s) { return find_record(live, s.name); }))
    throw MachineError("the machine at " + root.string() + " is already up: " + listed_records(live) +
                       "; bring it down first (kelc machine down)");
  if (emulator_missing) {
    if (const PidRecord* manager = find_record(live, "nvtmgrd-rs232")) {
      stop_processes({manager->pid});
      remove_pid_file(root, manager->name);
      live.erase(live.begin() + (manager - live.data()));
    }
  }
  return live;
}

}  // namespace

bool MachineStatus::up() const {
  if (processes.empty()) return false;
  for (const auto& p : processes)
    if (!p.running) return false;
  return true;
}

std::vector<ProcessInfo> up(const fs::path& root_in, const fwemu::MachineDescription& description,
                            const fs::path& bin_dir, const UpOptions& options) {
  const fs::path root = settled(root_in);
  check_socket_room(root);
  const MachineLock lock(root);

  check_real_desktop(description);
  auto live = live_records(root);
  if (!live.empty()) live = keep_for_completion(root, description, bin_dir, std::move(live));

  kelc::prepare_machine_root(root);
  // The host writes the registry of this process's root.
  kelc::set_machine_root(root);
  const auto& version = description.windows_version;
  if (!kelc::set_windows_version({static_cast<uint32_t>(version.major), static_cast<uint32_t>(version.minor),
                                  static_cast<uint32_t>(version.build), version.nt_platform}))
    throw MachineError("cannot record the Windows version in the registry of " + root.string());
  kelc::create_folders(root / "run" / "pids");
  set_clock_mode(root, description.virtual_clock);
  if (!kelc::write_file_atomically(root / "run" / "machine.json", fwemu::to_json(description)))
    throw MachineError("cannot write " + (root / "run" / "machine.json").string());
  prepare_real_desktop(description);

  std::vector<ProcessInfo> started;
  auto start_group = [&](const std::vector<LaunchSpec>& specs) {
    std::vector<Launched> group;
    for (const auto& spec : specs) {
      if (find_record(live, spec.name)) continue;  // still running from before
      group.push_back(launch(spec));
      // Recorded at once, so a failure below (or a crash of ours) can still
      // be cleaned up by down.
      write_pid_file(root, spec.name, group.back().pid);
      started.push_back({spec.name, group.back().pid, true, group.back().log});
    }
    for (auto& launched : group) wait_ready(launched, options.ready_timeout);
  };

  try {
    // Emulators first: they register their serial lines, which the RS232
    // manager opens when it starts.
    start_group(emulators_for(root, description, bin_dir, options.detach));
    if (description.suite_installed) prepare_installed_suite(root, description);
    start_group(managers_for(root, description, bin_dir, options.detach));
    // Installed drivers (Comrig) come back as a PC boots them.
    for (const auto& failure : kelc::start_auto_start_services())
      std::cerr << "kelc: service " << failure.service << " did not start: " << failure.reason << "\n";
    start_group(companion_for(root, description, bin_dir, options.detach));
  } catch (...) {
    // The program that failed is gone already; its pid may be anybody's now.
    std::vector<int> pids;
    for (auto it = started.rbegin(); it != started.rend(); ++it)
      if (is_machine_process(it->pid, root)) pids.push_back(it->pid);
    stop_processes(pids);
    for (const auto& p : started) remove_pid_file(root, p.name);
    throw;
  }
  std::vector<ProcessInfo> running;
  for (const auto& r : live) running.push_back({r.name, r.pid, true, root / "run" / "log" / (r.name + ".log")});
  running.insert(running.end(), started.begin(), started.end());
  return running;
}

std::vector<StoppedProcess> down(const fs::path& root_in) {
  const fs::path root = settled(root_in);
  if (!fs::exists(root)) return {};
  const MachineLock lock(root);
  const auto live = live_records(root);
  std::vector<int> pids;
  for (const auto& r : live) pids.push_back(r.pid);
  const auto outcomes = stop_processes(pids);

  std::vector<StoppedProcess> stopped;
  for (const auto& r : live) {
    bool forced = false;
    for (const auto& o : outcomes)
      if (o.pid == r.pid) forced = o.forced;
    stopped.push_back({r.name, r.pid, forced});
    remove_pid_file(root, r.name);
  }
  // Sockets of killed programs stay behind; nothing answers on them now.
  for (const auto& socket : socket_files(root)) {
    if (!socket_listening(socket)) {
      std::error_code ignored;
      fs::remove(socket, ignored);
    }
  }
  return stopped;
}

MachineStatus status(const fs::path& root_in) {
  MachineStatus s;
  s.root = settled(root_in);
  auto records = read_pid_files(s.root);
  std::reverse(records.begin(), records.end());  // the order they were started in
  for (const auto& r : records)
    s.processes.push_back({r.name, r.pid, is_machine_process(r.pid, s.root), s.root / "run" / "log" / (r.name + ".log")});
  std::ifstream in(s.root / "run" / "machine.json");
  if (in) {
    std::stringstream text;
    text << in.rdbuf();
    try {
      s.description = fwemu::parse_description(text.str());
    } catch (const fwemu::DescriptionError&) {
      s.description.reset();
    }
  }
  for (const auto& socket : socket_files(s.root)) s.sockets.push_back({socket, socket_listening(socket)});
  std::error_code ec;
  s.virtual_clock = fs::exists(s.root / "run" / "vclock", ec);
  return s;
}

fs::path own_bin_dir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

}  // namespace kelc::machine
