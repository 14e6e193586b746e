// Pictures of the window's tabs, for runs without a display.
#pragma once

#include <filesystem>
#include <vector>

namespace panelora {

class frmMain;

// Shows each tab in turn and saves the whole window as
// "panelora-<n>-<Tab>.png" in the folder (made if missing). Returns the files
// written; a file that cannot be written is left out.
std::vector<std::filesystem::path> save_tab_pictures(frmMain& window, const std::filesystem::path& folder);

}  // namespace panelora
