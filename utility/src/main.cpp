// Panelora: the touch controller configuration utility. Without a display
// (offscreen platform, or PANELORA_SNAPSHOT_DIR set) it runs the load step,
// saves a picture of each tab, runs its exit sequence and ends.
#include <QApplication>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <qtkit/qt_dialogs.h>
#include <qtkit/qt_wait_pump.h>

#include "console_dialogs.h"
#include "frm_main.h"
#include "snapshot.h"

namespace {

using Clock = std::chrono::steady_clock;

bool no_display() {
  return std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr;
}

double processor_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char* argv[]) {
  const Clock::time_point started = Clock::now();
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && no_display()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // The window decides when the program ends: its exit sequence must run
  // before the event loops go.
  QApplication::setQuitOnLastWindowClosed(false);

  const char* snapshot_dir = std::getenv("PANELORA_SNAPSHOT_DIR");
  const bool headless = snapshot_dir != nullptr || QGuiApplication::platformName() == QStringLiteral("offscreen");
  const bool timing = std::getenv("PANELORA_TIMING") != nullptr;

  std::unique_ptr<qtkit::Dialogs> dialogs;
  if (headless) {
    dialogs = std::make_unique<panelora::ConsoleDialogs>();
  } else {
    dialogs = std::make_unique<qtkit::QtDialogs>();
  }
  qtkit::install_qt_wait_pump();

  panelora::frmMain window(*dialogs, std::filesystem::current_path());
  window.programFolder = QCoreApplication::applicationDirPath().toStdString();
  if (auto* on_screen = dynamic_cast<qtkit::QtDialogs*>(dialogs.get())) on_screen->set_owner(&window);
  QObject::connect(&window, &panelora::frmMain::programEnded, &app, [](int code) { QCoreApplication::exit(code); });
  if (!window.singleInstanceGuard()) return 0;

  window.show();
  window.Timer1->start();
  if (timing) std::fprintf(stderr, "Panelora: window shown after %.1f ms\n", ms_since(started));

  QTimer::singleShot(0, &window, [&] {
    const double processor_before = processor_ms();
    const Clock::time_point load_started = Clock::now();
    window.loadStep();
    if (timing) {
      const qtkit::WaitStatistics waits = qtkit::wait_statistics();
      std::fprintf(stderr,
                   "Panelora: load step %.1f ms, processor %.1f ms; %.1f ms in %ld waits used %.1f ms of "
                   "processor time\n",
                   ms_since(load_started), processor_ms() - processor_before, waits.wall_ms, waits.count,
                   waits.processor_ms);
    }
    if (!headless) return;
    // Back in the event loop once, so a pending activation is handled; with
    // no controller the window ends there. Nobody activates a window that
    // has no display, so do it here.
    QCoreApplication::processEvents();
    if (!window.ended() && window.nodevice != 0) window.Form_Activate();
    if (window.ended()) return;
    const std::filesystem::path folder = snapshot_dir != nullptr && *snapshot_dir != '\0'
                                             ? std::filesystem::path(snapshot_dir)
                                             : std::filesystem::current_path() / "panelora-snapshots";
    const auto files = panelora::save_tab_pictures(window, std::filesystem::absolute(folder));
    std::printf("Panelora: saved %zu tab pictures in %s\n", files.size(),
                std::filesystem::absolute(folder).string().c_str());
    std::fflush(stdout);
    window.cmdExit_Click();
  });

  if (window.ended()) return window.exitCode();
  return QApplication::exec();
}
