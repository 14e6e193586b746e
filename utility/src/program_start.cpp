#include "program_start.h"

#include <windows.h>

#include <algorithm>

namespace panelora {

StartedPrograms::~StartedPrograms() {
  for (HANDLE process : running_) CloseHandle(process);
}

void StartedPrograms::releaseEnded() {
  std::erase_if(running_, [](HANDLE process) {
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) return false;
    CloseHandle(process);
    return true;
  });
}

std::optional<std::string> StartedPrograms::start(const std::string& command_line,
                                                  const std::filesystem::path& working_folder, int show_window) {
  releaseEnded();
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
  // Not waited for: only the process handle is kept, to let go of it once
  // the program has ended.
  CloseHandle(started.hThread);
  running_.push_back(started.hProcess);
  return std::nullopt;
}

}  // namespace panelora
