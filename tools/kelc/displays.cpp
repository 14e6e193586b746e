// kelc displays: the machine's display layout, which the library's display
// functions (EnumDisplayMonitors, GetMonitorInfoA) see.
#include "arguments.h"
#include "command.h"

#include "kelc/host.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kelc::cli {

namespace {

// Shows the display layout, and first replaces it when given 1 to 16
// LEFT,TOP,WIDTH,HEIGHT[,primary] arguments. Every argument is parsed before set_display_layout is
// called, so one bad argument leaves the layout untouched. A refused layout throws with the reason
// set_display_layout returns. The layout printed afterwards is read back through display_layout(),
// not taken from the arguments.
int run(std::span<const std::string> args) {
  const Arguments arguments(args, {}, 0, 16);
  arguments.root();
  if (!arguments.positional().empty()) {
    std::vector<DisplayRect> layout;
    for (const auto& text : arguments.positional()) {
      const auto display = parse_display_rect(text);
      if (!display) throw UsageError("\"" + text + "\" is not LEFT,TOP,WIDTH,HEIGHT[,primary]");
      layout.push_back(*display);
    }
    std::string error;
    if (!set_display_layout(layout, &error)) throw std::runtime_error("layout refused: " + error);
  }
  // Numbering starts at 1, so the first display prints as \\.\DISPLAY1 and the second as
  // \\.\DISPLAY2.
  int number = 1;
  for (const auto& display : display_layout())
    std::printf("\\\\.\\DISPLAY%d  %s\n", number++, display_rect_text(display).c_str());
  return kExitOk;
}

}  // namespace

const Command displays_command{
    "displays", "show or set the machine's display layout",
    "usage: kelc displays [LEFT,TOP,WIDTH,HEIGHT[,primary] ...] [--root DIR]\n"
    "\n"
    "Without arguments prints the layout, one display per line. With\n"
    "arguments replaces it: 1..16 displays in desktop pixels, no overlap, the\n"
    "primary one at 0,0. Example, two 1920 x 1080 displays side by side:\n"
    "  kelc displays 0,0,1920,1080,primary 1920,0,1920,1080\n",
    run};

}  // namespace kelc::cli
