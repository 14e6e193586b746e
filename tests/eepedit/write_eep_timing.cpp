// Times one full driver-mode Write EEP on real time against a linked
// controller: the wall time against the sum of the waits that pace it, and
// the processor time the editor (and the machine's own processes) took.
// Not a test: it prints its figures.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <qtkit/qt_wait_pump.h>
#include <scripted_dialogs.h>
#include <test_machine.h>

#include "form1.h"

namespace {

namespace fs = std::filesystem;

// Returns user plus system processor time of this process in milliseconds; main only uses the
// difference of two readings, so the time spent starting Qt and the machine drops out.
double cpu_ms_of_self() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Turns a timeval into milliseconds: 1 s and 2500 µs give 1000 + 2.5 = 1002.5 ms.
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// utime + stime of the processes the machine started (run/pids).
double cpu_ms_of_machine(const fs::path& root) {
  // Times in /proc/<pid>/stat are in clock ticks; at 100 ticks a second one tick is 10 ms.
  const double tick_ms = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  double total = 0;
  std::error_code ec;
  // Each file under run/pids holds one process id; with the error_code form a missing directory
  // gives no entries and a total of 0 instead of an exception.
  for (const auto& entry : fs::directory_iterator(root / "run" / "pids", ec)) {
    std::ifstream pid_file(entry.path());
    int pid = 0;
    // A file that does not start with a number adds nothing.
    if (!(pid_file >> pid)) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // A process that has already exited has no stat file to read, and it adds nothing.
    if (!std::getline(stat, line)) continue;
    // The command name in parentheses may itself hold spaces, so reading starts two bytes after
    // the last ')'; the first field read is then field 3 of the stat line, and utime and stime are
    // fields 14 and 15.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    // For example 30 user and 5 system ticks at 10 ms a tick add 350 ms.
    total += static_cast<double>(utime + stime) * tick_ms;
  }
  return total;
}

}  // namespace

int main(int argc, char* argv[]) {
  // A platform already chosen in the environment is kept; otherwise the window runs offscreen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qtkit::install_qt_wait_pump();

  // With the virtual clock off the editor's waits take real time, so the wall time below means
  // something.
  kelc::test::TestMachine machine(R"({"virtual_clock": false, "controllers": [
    {"name": "USB_DEVICE0", "interface": "usb", "attach": "linked"}]})");
  qtkit::test::ScriptedDialogs dialogs;
  romsmith::Form1 form(dialogs);
  form.show();
  QCoreApplication::processEvents();
  form.load();

  // The UT wait, then 10 + 350 + 10 + 350 ms for each of the 63 words.
  constexpr double kWaits = 300 + 63 * (10 + 350 + 10 + 350);
  // The single scripted answer is Yes to the write's confirmation question.
  dialogs.answers = {qtkit::Answer::yes};
  auto* write = form.findChild<QPushButton*>(QStringLiteral("Command7"));
  // All three readings are taken just before the click so that the differences cover the write
  // alone.
  const double cpu_before = cpu_ms_of_self();
  const double machine_before = cpu_ms_of_machine(machine.root());
  const auto start = std::chrono::steady_clock::now();
  QTest::mouseClick(write, Qt::LeftButton);
  const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double cpu = cpu_ms_of_self() - cpu_before;
  const double machine_cpu = cpu_ms_of_machine(machine.root()) - machine_before;

  std::printf("Write EEP, driver mode, 63 words, real time\n");
  std::printf("  messages shown:      %zu (the question%s)\n", dialogs.messages.size(),
              dialogs.messages.size() == 1 ? " only" : " and more");
  std::printf("  wall time:           %.1f ms\n", wall);
  std::printf("  sum of waits:        %.1f ms\n", kWaits);
  // With the waits summing to 300 + 63 × 720 = 45660 ms, a wall time of 45800 ms prints 0.31 %.
  std::printf("  over the waits:      %.2f %%\n", 100.0 * (wall - kWaits) / kWaits);
  // Processor time over wall time: 457 ms of processor over 45660 ms of wall is about 1.0 % of one
  // core.
  std::printf("  editor processor:    %.1f ms = %.3f %% of one core\n", cpu, 100.0 * cpu / wall);
  std::printf("  manager + emulator:  %.1f ms = %.3f %% of one core\n", machine_cpu, 100.0 * machine_cpu / wall);
  // The run fails when any message besides the confirmation question was shown after the write.
  return dialogs.messages.size() == 1 ? 0 : 1;
}
