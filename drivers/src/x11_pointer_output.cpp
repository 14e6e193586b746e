// Pointer input through XTest on the X server of DISPLAY. A server that goes
// away makes the output fall silent instead of ending the manager.
// Ours first: Xlib's macros (None, Status) would clash with its names.
#include "pointer_output.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace nvtmgr {
namespace {

// Xlib's own handler ends the process; the exit handler below keeps it.
int ignore_io_error(Display*) { return 0; }

class X11PointerOutput final : public PointerOutput {
 public:
  explicit X11PointerOutput(Display* display) : display_(display) {
    XSetIOErrorHandler(ignore_io_error);
    XSetIOErrorExitHandler(display_, &X11PointerOutput::connection_lost, this);
  }
  ~X11PointerOutput() override {
    if (!lost_) XCloseDisplay(display_);
  }

  void move_to(PixelPoint at, const PixelRect&) override {
    if (lost_) return;
    XTestFakeMotionEvent(display_, -1, at.x, at.y, CurrentTime);
    XFlush(display_);
  }

  void button(PointerButton button, bool down) override {
    if (lost_) return;
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), down ? True : False, CurrentTime);
    XFlush(display_);
  }

 private:
  static void connection_lost(Display*, void* self) {
    static_cast<X11PointerOutput*>(self)->lost_ = true;
    std::fprintf(stderr, "nvtmgrd: the X server went away; touches no longer move its pointer\n");
  }

  Display* display_;
  bool lost_ = false;
};

}  // namespace

std::unique_ptr<PointerOutput> open_x11_pointer() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') throw std::runtime_error("pointer x11: DISPLAY is not set");
  Display* display = XOpenDisplay(name);
  if (display == nullptr) throw std::runtime_error(std::string("pointer x11: cannot connect to the X server ") + name);
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    XCloseDisplay(display);
    throw std::runtime_error(std::string("pointer x11: the X server ") + name + " has no XTest extension");
  }
  return std::make_unique<X11PointerOutput>(display);
}

}  // namespace nvtmgr
