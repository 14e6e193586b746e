/*
 * Turns the window through its tabs, saves a picture of each, and then shows again the tab that
 * was current. Only the first six tabs are taken, each named from the fixed list.
 */
#include "snapshot.h"

#include <QApplication>
#include <QPixmap>
#include <QTabWidget>

#include <array>
#include <system_error>

#include "frm_main.h"

namespace panelora {

std::vector<std::filesystem::path> save_tab_pictures(frmMain& window, const std::filesystem::path& folder) {
  static constexpr std::array<const char*, 6> kTabs{"General", "Settings", "Parameter", "Tools", "Device", "Advance"};
  std::vector<std::filesystem::path> written;
  std::error_code error;
  // The error is ignored: if the folder cannot be made, each save fails and the list comes back
  // empty.
  std::filesystem::create_directories(folder, error);
  const int shown = window.tabMain->currentIndex();
  for (int i = 0; i < window.tabMain->count() && i < static_cast<int>(kTabs.size()); ++i) {
    window.tabMain->setCurrentIndex(i);
    // Lets the newly current tab lay out and paint before the window is grabbed.
    QApplication::processEvents();
    const std::filesystem::path file =
        folder / ("panelora-" + std::to_string(i) + "-" + kTabs[static_cast<std::size_t>(i)] + ".png");
    if (window.grab().save(QString::fromStdString(file.string()), "PNG")) written.push_back(file);
  }
  window.tabMain->setCurrentIndex(shown);
  return written;
}

}  // namespace panelora
