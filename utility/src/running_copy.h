// The running copy's window in the machine's window table. The guard atom
// alone outlives a copy that was killed; the window does not, so it tells a
// live first copy from a guard left behind.
#pragma once

#include <QObject>

#include <memory>

#include <windows.h>

namespace kelc {
class WindowServer;
}

class QSocketNotifier;

namespace panelora {

inline constexpr const char* kWindowClassName = "PaneloraMain";


// Registers this copy's window and answers the messages other programs send
// it while the Qt event loop runs. Without a window table the copy runs on
// unannounced.
class RunningCopy : public QObject {
 public:
  explicit RunningCopy(QObject* parent = nullptr);
  ~RunningCopy() override;

  // True when another copy of the machine has its window up. The window
  // table drops windows whose owner has ended.
  bool anotherCopyRuns() const;

 private:
  std::unique_ptr<kelc::WindowServer> window_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace panelora
