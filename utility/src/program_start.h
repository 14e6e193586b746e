// Starting outside programs through the host's process start: found without
// regard to case, given a window style, never waited for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace panelora {

class StartedPrograms {
 public:
  StartedPrograms() = default;
  ~StartedPrograms();
  StartedPrograms(const StartedPrograms&) = delete;
  StartedPrograms& operator=(const StartedPrograms&) = delete;

  // Starts the command line (program first) in the working folder with the
  // window style (SW_SHOWNORMAL, ...). Returns the reason when it could not
  // be started; a started program runs on its own.
  std::optional<std::string> start(const std::string& command_line, const std::filesystem::path& working_folder,
                                   int show_window);

 private:
  // Lets go of the programs that have ended, so none is left unreaped.
  void releaseEnded();

  std::vector<void*> running_;  // process handles
};

}  // namespace panelora
