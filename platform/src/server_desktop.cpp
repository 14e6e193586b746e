// The desktop as the X server has it: RandR monitors turned into the
// machine's displays, and where the desktop's origin lies on the root window.
#include <kelc/host.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include <windows.h>

namespace kelc {
namespace {

// desktop_source and set_desktop_source keep the choice here as the REG_SZ text "x11" or
// "registry".
constexpr const char* kHostKey = "SYSTEM\\KelcHost";
constexpr const char* kDesktopValue = "Desktop";

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayConnection = std::unique_ptr<Display, DisplayCloser>;

// call_once prints the notice at most once per process, with the reason from the first failure;
// later failures stay silent.
void report_server_failure_once(const std::string& why) {
  static std::once_flag reported;
  std::call_once(reported, [&why] {
    std::fprintf(stderr, "kelc: the X server's monitors cannot be read (%s); using one 1920 x 1080 display\n",
                 why.c_str());
  });
}

// An empty monitor list counts as a failure, so callers never get a desktop without displays.
std::optional<ServerDesktop> current_server_desktop() {
  std::string error;
  auto monitors = server_monitors(&error);
  if (monitors && monitors->empty()) error = "the server lists no monitor";
  if (!monitors || monitors->empty()) {
    report_server_failure_once(error);
    return std::nullopt;
  }
  return desktop_from_monitors(std::move(*monitors));
}

}  // namespace

// Every failure, whether a missing key, a non-string value or text over 15 bytes, falls back to
// Registry. size leaves the last byte of the zeroed buffer untouched, so strcmp always finds a
// terminator, and only the exact, case-sensitive "x11" selects X11.
DesktopSource desktop_source() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHostKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return DesktopSource::Registry;
  char text[16] = {};
  DWORD size = sizeof text - 1;
  DWORD type = 0;
  const LSTATUS status = RegQueryValueExA(key, kDesktopValue, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return DesktopSource::Registry;
  return std::strcmp(text, "x11") == 0 ? DesktopSource::X11 : DesktopSource::Registry;
}

bool set_desktop_source(DesktopSource source) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kHostKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  // The stored size counts the terminator.
  const std::string text = source == DesktopSource::X11 ? "x11" : "registry";
  const LSTATUS status = RegSetValueExA(key, kDesktopValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                        static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

// Sorting by position, then name, makes the result independent of the server's order. The origin
// is the primary monitor, else one at 0,0, else the first after sorting. Each display is shifted
// by the origin, and only the origin's entry gets true: with monitors at (0,0) and (1920,0) and
// the second primary, the displays lie at (-1920,0) and (0,0) and the origin is (1920,0).
ServerDesktop desktop_from_monitors(std::vector<ServerMonitor> monitors) {
  ServerDesktop desktop;
  if (monitors.empty()) return desktop;
  std::ranges::sort(monitors, [](const ServerMonitor& a, const ServerMonitor& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.name < b.name;
  });
  auto origin = std::ranges::find_if(monitors, [](const ServerMonitor& m) { return m.primary; });
  if (origin == monitors.end())
    origin = std::ranges::find_if(monitors, [](const ServerMonitor& m) { return m.x == 0 && m.y == 0; });
  if (origin == monitors.end()) origin = monitors.begin();
  desktop.screen_origin_x = origin->x;
  desktop.screen_origin_y = origin->y;
  for (const ServerMonitor& m : monitors)
    desktop.displays.push_back(DisplayRect{m.x - origin->x, m.y - origin->y, m.width, m.height, &m == &*origin});
  return desktop;
}

// display_name overrides DISPLAY. DisplayConnection closes the connection on every return, and an
// unnamed monitor gets an empty name.
std::optional<std::vector<ServerMonitor>> server_monitors(std::string* error, const char* display_name) {
  auto fail = [error](std::string why) -> std::optional<std::vector<ServerMonitor>> {
    if (error != nullptr) *error = std::move(why);
    return std::nullopt;
  };
  const char* name = display_name != nullptr ? display_name : std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return fail("DISPLAY is not set");
  DisplayConnection display(XOpenDisplay(name));
  if (!display) return fail(std::string("cannot connect to the X server ") + name);
  int event_base = 0, error_base = 0;
  if (!XRRQueryExtension(display.get(), &event_base, &error_base))
    return fail(std::string("the X server ") + name + " has no RandR extension");
  int count = 0;
  XRRMonitorInfo* info = XRRGetMonitors(display.get(), DefaultRootWindow(display.get()), True, &count);
  std::vector<ServerMonitor> monitors;
  for (int i = 0; i < count; ++i) {
    char* atom_name = info[i].name != None ? XGetAtomName(display.get(), info[i].name) : nullptr;
    monitors.push_back(ServerMonitor{atom_name != nullptr ? atom_name : "", info[i].x, info[i].y, info[i].width,
                                     info[i].height, info[i].primary != 0});
    if (atom_name != nullptr) XFree(atom_name);
  }
  if (info != nullptr) XRRFreeMonitors(info);
  return monitors;
}

namespace detail {

// The displays of the x11 source; nullopt when the server cannot be read.
std::optional<std::vector<DisplayRect>> server_layout() {
  auto desktop = current_server_desktop();
  if (!desktop) return std::nullopt;
  return std::move(desktop->displays);
}

}  // namespace detail

// For x11 this is the origin monitor's position on the root window, or a default ScreenOrigin when
// the server cannot be read. For the registry layout each coordinate is the largest of the
// displays' negated left or top edges, so a display at left -1280 gives x at least 1280.
ScreenOrigin desktop_screen_origin() {
  if (desktop_source() == DesktopSource::X11) {
    if (const auto desktop = current_server_desktop()) return {desktop->screen_origin_x, desktop->screen_origin_y};
    return {};
  }
  const auto layout = display_layout();
  ScreenOrigin origin;
  for (const DisplayRect& d : layout) {
    origin.x = std::max(origin.x, -d.left);
    origin.y = std::max(origin.y, -d.top);
  }
  return origin;
}

}  // namespace kelc
