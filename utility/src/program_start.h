// Starting outside programs through the host's process start: found without
// regard to case, given a window style, never waited for. Each one is let go
// of as soon as it ends, so none lingers as a zombie.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace panelora {

class StartedPrograms {
 public:
  StartedPrograms();
  ~StartedPrograms();
  StartedPrograms(const StartedPrograms&) = delete;
  StartedPrograms& operator=(const StartedPrograms&) = delete;

  // Starts the command line (program first) in the working folder with the
  // window style (SW_SHOWNORMAL, ...). Returns the reason when it could not
  // be started; a started program runs on its own.
  std::optional<std::string> start(const std::string& command_line, const std::filesystem::path& working_folder,
                                   int show_window);

  // Programs started and not yet ended.
  std::size_t running() const { return running_.size(); }

 private:
  struct Running;
  void release(const Running* ended);

  std::vector<std::unique_ptr<Running>> running_;
};

}  // namespace panelora
