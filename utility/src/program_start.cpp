#include "program_start.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <windows.h>

#include <kelc/unique_fd.h>

#include <algorithm>

namespace panelora {

// A started program: its process handle, and a watch on its end (a pidfd
// polls readable once the program has ended) that lets go of the handle at
// once, which reaps it.
struct StartedPrograms::Running {
  HANDLE process = nullptr;
  kelc::UniqueFd end_fd;
  std::unique_ptr<QSocketNotifier> end;

  ~Running() {
    // The notifier may be the one whose signal got us here.
    if (end) end.release()->deleteLater();
    CloseHandle(process);
  }
};

StartedPrograms::StartedPrograms() = default;
StartedPrograms::~StartedPrograms() = default;

void StartedPrograms::release(const Running* ended) {
  std::erase_if(running_, [ended](const std::unique_ptr<Running>& r) { return r.get() == ended; });
}

std::optional<std::string> StartedPrograms::start(const std::string& command_line,
                                                  const std::filesystem::path& working_folder, int show_window) {
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show_window);
  PROCESS_INFORMATION started{};
  const std::string folder = working_folder.string();
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, folder.c_str(),
                      &startup, &started)) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return std::string("the program file was not found");
    return "it could not be run (error " + std::to_string(error) + ")";
  }
  CloseHandle(started.hThread);
  auto running = std::make_unique<Running>();
  running->process = started.hProcess;
  // The child is not reaped until its handle goes, so its id still names it.
  running->end_fd = kelc::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, started.dwProcessId, 0)));
  if (running->end_fd) {
    running->end = std::make_unique<QSocketNotifier>(running->end_fd.get(), QSocketNotifier::Read);
    const Running* watched = running.get();
    QObject::connect(running->end.get(), &QSocketNotifier::activated, running->end.get(), [this, watched] {
      watched->end->setEnabled(false);
      release(watched);
    });
  }
  // Without a watch (an old kernel) the handle is let go of when the utility ends.
  running_.push_back(std::move(running));
  return std::nullopt;
}

}  // namespace panelora
