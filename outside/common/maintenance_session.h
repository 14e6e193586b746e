// The frame of a windowless-when-possible maintenance program: with a screen
// it runs as a Qt program with a small status window (shown as the starter
// asked) and real message boxes; headless it has no window at all and says
// everything on standard output and standard error.
#pragma once

#include <QLabel>

#include <memory>
#include <string>

class QApplication;

namespace outside {

class MaintenanceSession {
 public:
  MaintenanceSession(int& argc, char** argv, std::string title);
  ~MaintenanceSession();
  MaintenanceSession(const MaintenanceSession&) = delete;
  MaintenanceSession& operator=(const MaintenanceSession&) = delete;

  bool has_window() const { return status_ != nullptr; }
  // What the program is doing now, in the status window.
  void show_status(const std::string& text);

 private:
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<QLabel> status_;
};

}  // namespace outside
