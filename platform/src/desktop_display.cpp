#include <kelc/desktop_display.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <string_view>

namespace kelc {
namespace {

constexpr int kAttempts = 3;

bool set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// libxcb is what the desktop's own toolkits connect with; it is loaded only
// to ask, so the host needs no X library to link against.
bool x_display_answers() {
  void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (xcb == nullptr) return false;
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  const auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
  const auto has_error = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
  const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb, "xcb_disconnect"));
  bool answers = false;
  if (connect != nullptr && has_error != nullptr && disconnect != nullptr) {
    void* connection = connect(nullptr, nullptr);
    answers = connection != nullptr && has_error(connection) == 0;
    if (connection != nullptr) disconnect(connection);
  }
  ::dlclose(xcb);
  return answers;
}

}  // namespace

bool desktop_display_available() {
  // A process told to draw nowhere (tests, headless runs) has no desktop.
  if (const char* platform = std::getenv("QT_QPA_PLATFORM")) {
    const std::string_view name = platform;
    if (name.starts_with("offscreen") || name.starts_with("minimal")) return false;
  }
  if (set("WAYLAND_DISPLAY")) return true;
  if (!set("DISPLAY")) return false;
  // A server may turn away a connection that follows another's close at
  // once (Xvfb does); one that answers a moment later is there.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (x_display_answers()) return true;
  }
  return false;
}

}  // namespace kelc
