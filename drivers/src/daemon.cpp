#include "daemon.h"

#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <system_error>

#include "kelc/host.h"
#include "linked_link.h"
#include "registry_writer.h"
#include "serial_link.h"
#include "watched_link.h"

namespace nvtmgr {
namespace {

sigset_t termination_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

// How long an exiting manager waits for a locked registry to take the
// settings it still keeps.
constexpr auto kRegistryFlushLimit = std::chrono::seconds(10);

const char* device_name(Role role) { return role == Role::Usb ? "NvtUsbMgr" : "NvtRs232D"; }

// What the manager takes the controller's EEPROM to hold when it starts: a
// linked model says; for a controller on a line, what the manager last saw
// written to it, else what it was described with, else its factory image.
fwemu::EepromImage starting_eeprom(const fwemu::ControllerDescription& c, fwemu::Controller* model,
                                   const ControllerSettings& settings) {
  if (model) return model->eeprom();
  if (auto kept = settings.controller_eeprom()) return *kept;
  fwemu::EepromImage image = fwemu::factory_eeprom();
  if (c.eeprom) std::copy(c.eeprom->begin(), c.eeprom->end(), image.begin() + 1);
  return image;
}

}  // namespace

void block_termination_signals() {
  const sigset_t set = termination_signals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  // Peers and lines that vanish are reported by their calls, not by a signal.
  std::signal(SIGPIPE, SIG_IGN);
}

Daemon::Daemon(const Options& options, const fwemu::MachineDescription& description)
    : role_(options.role), publisher_(options.role) {
  const bool rs232 = role_ == Role::Rs232;
  const auto numbering = description.older_numbering ? kelapi::Numbering::Older : kelapi::Numbering::Current;
  manager_ = std::make_unique<Manager>(role_, numbering, ManagerSettings(SettingsStore(manager_settings_key(rs232))),
                                       kelc::run_dir() / "beep.log");
  pointer_output_ = open_pointer_output(description.pointer);
  geometry_ = std::make_unique<DesktopGeometry>(manager_->settings());
  build_controllers(description);
  server_ = std::make_unique<RequestServer>(loop_, *manager_, kelc::device_socket(device_name(role_)));
  try {
    publisher_.publish(*manager_);
  } catch (...) {
    publisher_.withdraw();
    throw;
  }
  manager_->on_port_changed([this](const ControllerSession& c) { publisher_.port_changed(c); });
  watch_signals();
}

Daemon::~Daemon() { shut_down(); }

void Daemon::build_controllers(const fwemu::MachineDescription& description) {
  const bool rs232 = role_ == Role::Rs232;
  std::set<int> numbers;
  for (const fwemu::ControllerDescription* c : description.of(rs232 ? fwemu::Interface::Rs232 : fwemu::Interface::Usb)) {
    if (!numbers.insert(c->device_number).second)
      throw std::runtime_error("the description names device number " + std::to_string(c->device_number) +
                               " twice");
    std::unique_ptr<ControllerLink> link;
    if (c->attach == fwemu::Attach::Linked)
      link = std::make_unique<LinkedLink>(*c, kelc::emulator_dir(c->name));
    else
      link = std::make_unique<SerialLink>(loop_, c->name, c->com_port);
    fwemu::Controller* model = link->model();
    ControllerSettings settings(SettingsStore(controller_settings_key(rs232, c->name)));
    auto watched = std::make_unique<WatchedLink>(std::move(link), starting_eeprom(*c, model, settings));
    WatchedLink& watched_link = *watched;
    auto session = std::make_unique<ControllerSession>(*c, std::move(watched), std::move(settings));
    if (!model)
      watched_link.on_eeprom_changed(
          [s = session.get()](const fwemu::EepromImage& image) { s->settings().set_controller_eeprom(image); });
    const ParameterMirror& words = watched_link.words();
    auto& driver = *pointer_drivers_.emplace_back(std::make_unique<PointerDriver>(
        loop_, *manager_, *session, words, *geometry_, pointer_output_.get()));
    session->on_pointer_input([&driver](const TouchReport& report, bool withheld) {
      if (withheld) driver.on_withheld(report);
      else driver.on_touch(report);
    });
    if (model)
      control_sockets_.push_back(std::make_unique<ControlSocket>(
          loop_, *session, *model, kelc::run_dir() / "emu" / (c->name + ".ctl")));
    manager_->add_controller(std::move(session));
  }
}

void Daemon::watch_signals() {
  const sigset_t set = termination_signals();
  signals_.reset(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
  if (!signals_) throw std::system_error(errno, std::generic_category(), "signalfd");
  signal_watch_ = loop_.watch(signals_.get(), EPOLLIN, [this](uint32_t) {
    signalfd_siginfo info{};
    while (::read(signals_.get(), &info, sizeof(info)) == static_cast<ssize_t>(sizeof(info))) {
    }
    loop_.stop();
  });
}

void Daemon::run(int notify_fd) {
  if (notify_fd >= 0) {
    static constexpr char kReady[] = "ready\n";
    if (::write(notify_fd, kReady, sizeof(kReady) - 1) < 0)
      std::fprintf(stderr, "nvtmgrd: cannot write to the notify descriptor %d\n", notify_fd);
    ::close(notify_fd);
  }
  loop_.run();
  shut_down();
}

void Daemon::shut_down() {
  if (shut_down_) return;
  shut_down_ = true;
  // Nobody can reach the manager any more before the controllers go away.
  server_.reset();
  control_sockets_.clear();
  // Settings still waiting for a locked registry get their chance, and land
  // before the published values are withdrawn.
  registry_writer().flush(kRegistryFlushLimit);
  publisher_.withdraw();
}

}  // namespace nvtmgr
