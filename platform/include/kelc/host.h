// Host services that have no Windows name: the machine root, the clock mode,
// Windows-shaped path resolution and device-tree publishing. Used by the
// outside-world components (managers, emulator, kelc tool) and by tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kelc/api.h>

namespace kelc {

// The machine root: $KELC_ROOT, else ~/.local/state/kelc. Everything
// machine-wide lives under it: registry.db, c/ (drive C:), run/, emu/.
KELC_API std::filesystem::path machine_root();
// Points this process (and the programs it starts) at another root.
KELC_API void set_machine_root(const std::filesystem::path& root);
// Creates the root's folders (c/WINDOWS/system32/drivers, c/WINDOWS/inf,
// run/dev, run/emu, run/pids, emu) if missing.
KELC_API void prepare_machine_root(const std::filesystem::path& root);

KELC_API std::filesystem::path run_dir();                                  // root/run
KELC_API std::filesystem::path device_socket(std::string_view name);       // root/run/dev/<name>
KELC_API std::filesystem::path emulator_dir(std::string_view controller);  // root/emu/<name>
KELC_API std::filesystem::path debug_log_path();                           // root/run/debug.log

// ---- clock ----------------------------------------------------------------
// The virtual clock is a counter shared by every process of the machine
// (root/run/vclock). It is on when that file exists; then Sleep and waits
// return at once and advance it.
KELC_API bool virtual_clock_enabled();
// Creates run/vclock at 0; a clock that is already on keeps running.
KELC_API void enable_virtual_clock(const std::filesystem::path& root);
KELC_API uint64_t now_ms();             // monotonic milliseconds (virtual or real)
KELC_API void advance_ms(uint64_t ms);  // Sleep's body: advance the virtual clock or sleep for real

// ---- paths ----------------------------------------------------------------
// Maps a Windows-shaped path ("C:\WINDOWS\inf\oem0.inf", "errmsg.txt",
// ".\Tarnix.ico") to a host path. Drive C: is root/c; backslashes separate;
// every existing component is matched without regard to case. Components
// that do not exist keep their spelling.
KELC_API std::filesystem::path host_path(std::string_view windows_path);
// Case-insensitive lookup of a bare name in one folder.
KELC_API std::optional<std::filesystem::path> find_in_folder(const std::filesystem::path& folder,
                                                             std::string_view name);

// ---- device tree ------------------------------------------------------------
struct DeviceNode {
  std::string instance_id;                 // e.g. USB\VID_1391&PID_1000\USB_DEVICE0
  std::vector<std::string> hardware_ids;   // REG_MULTI_SZ HardwareID
  std::string service;                     // Service
  std::string class_name;                  // Class
  bool present = true;
};
// Creates or replaces the node under HKLM\SYSTEM\CurrentControlSet\Enum.
// The instance id has three parts (enumerator\device\instance); empty
// hardware ids, service or class leave that value out. Values other
// installers keep on the node (driver key, description) stay. false when the
// id or a hardware id is malformed or the registry cannot be written.
KELC_API bool publish_device_node(const DeviceNode& node);
KELC_API bool set_device_present(std::string_view instance_id, bool present);
KELC_API bool remove_device_node(std::string_view instance_id);

// ---- debug output -------------------------------------------------------------
// Also copy OutputDebugStringA text to standard error (kelc dbgview and
// KELC_DEBUG_STDERR=1 turn it on).
KELC_API void set_debug_to_stderr(bool on);

// ---- displays -----------------------------------------------------------------
// The machine's displays in virtual-desktop pixels, kept in the registry
// (HKLM\SYSTEM\KelcHost\Displays, "DISPLAY<n>" = "left,top,width,height[,primary]").
struct DisplayRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool primary = false;
  bool operator==(const DisplayRect&) const = default;
};
// The stored layout; one 1920 x 1080 primary display at (0, 0) when none is
// stored (or the stored one is damaged, which is reported on standard error).
KELC_API std::vector<DisplayRect> display_layout();
// Replaces the layout: 1..16 displays, positive sizes, no overlap, exactly
// one primary display at (0, 0) (unmarked: the display at (0, 0)). false
// with the reason in *error for a layout that breaks these rules.
KELC_API bool set_display_layout(std::span<const DisplayRect> displays,
                                 std::string* error = nullptr);
// "left,top,width,height[,primary]" as stored; nullopt when malformed.
KELC_API std::optional<DisplayRect> parse_display_rect(std::string_view text);
KELC_API std::string display_rect_text(const DisplayRect& display);

// ---- desktop from the X server -----------------------------------------------------
// Where the displays come from: the registry layout above, or the RandR
// monitors of the X server named by DISPLAY (HKLM\SYSTEM\KelcHost "Desktop"
// = "x11"). With x11, display_layout() answers the server's monitors.
enum class DesktopSource { Registry, X11 };
KELC_API DesktopSource desktop_source();
KELC_API bool set_desktop_source(DesktopSource source);

// One monitor as the X server lists it, in root-window pixels.
struct ServerMonitor {
  std::string name;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool primary = false;
};
// The monitors as displays: ordered left to right, then top to bottom (the
// name breaks ties), so DISPLAY<n> names the same monitor every time; moved
// so that the primary monitor (without one, the monitor at the root's
// origin, else the first) is at (0, 0) as on Windows. screen_origin is where
// the desktop's (0, 0) lies on the root window. Empty for no monitors.
struct ServerDesktop {
  std::vector<DisplayRect> displays;
  int32_t screen_origin_x = 0;
  int32_t screen_origin_y = 0;
};
KELC_API ServerDesktop desktop_from_monitors(std::vector<ServerMonitor> monitors);
// Asks the X server of DISPLAY (or `display_name`) for its RandR monitors;
// nullopt with the reason in *error when there is no server or no RandR.
KELC_API std::optional<std::vector<ServerMonitor>> server_monitors(std::string* error,
                                                                   const char* display_name = nullptr);

// Where the desktop's (0, 0) lies on the screen a pointer moves over: the
// primary monitor's root position with the x11 source; the registry layout's
// top-left corner is the screen's (0, 0) otherwise.
struct ScreenOrigin {
  int32_t x = 0;
  int32_t y = 0;
};
KELC_API ScreenOrigin desktop_screen_origin();

// ---- Windows version ------------------------------------------------------------
// What GetVersionExA reports, kept in HKLM\SYSTEM\KelcHost "WindowsVersion"
// ("5.1.2600 NT", "4.10.1998 9x"); 6.1.7601 NT when none is stored.
struct WindowsVersion {
  uint32_t major = 6;
  uint32_t minor = 1;
  uint32_t build = 7601;
  bool nt_platform = true;
  bool operator==(const WindowsVersion&) const = default;
};
KELC_API WindowsVersion windows_version();
KELC_API bool set_windows_version(const WindowsVersion& version);

// ---- registry writes that never wait ---------------------------------------------
// While one lives, this thread's registry calls fail at once with ERROR_BUSY
// when another process holds the registry's write lock, instead of waiting
// for it. For a thread that retries on its own schedule (the managers'
// settings writer), so that its waiting never holds up the process's other
// registry users.
class KELC_API RegistryWithoutWaiting {
 public:
  RegistryWithoutWaiting();
  ~RegistryWithoutWaiting();
  RegistryWithoutWaiting(const RegistryWithoutWaiting&) = delete;
  RegistryWithoutWaiting& operator=(const RegistryWithoutWaiting&) = delete;

 private:
  bool previous_;
};

// ---- services -------------------------------------------------------------------
// Boots the machine's services: every driver service that starts with the
// system (Start 0, 1 or 2) and every demand-start one a present device is
// bound to. Services already running are left alone. Returns the services
// that could not be started, with the reason.
struct ServiceStartFailure {
  std::string service;
  uint32_t error = 0;  // Win32 error code
  std::string reason;
};
KELC_API std::vector<ServiceStartFailure> start_auto_start_services();

}  // namespace kelc
