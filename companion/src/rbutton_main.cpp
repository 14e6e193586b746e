// kelc-rbutton: the right-button program of the older suite, which its
// library starts from the "RButton Path" registry value with no command
// line. Its window is titled "RClick"; WM_DESTROY ends it.
//
//   kelc-rbutton [--root FOLDER] [--notify-fd N]
#include <cstdio>
#include <exception>

#include "start_options.h"
#include "window_program.h"

int main(int argc, char** argv) {
  using namespace kelc::companion;
  const auto options = parse_start_options("kelc-rbutton", argc, argv);
  if (!options) {
    std::fputs("usage: kelc-rbutton [--root FOLDER] [--notify-fd N]\n", stderr);
    return 2;
  }
  apply(*options);
  try {
    return serve_window({"RButtonApp", "RClick", options->notify_fd});
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kelc-rbutton: %s\n", error.what());
    return 1;
  }
}
