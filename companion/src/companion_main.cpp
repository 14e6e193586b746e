// kelc-companion: the companion program of the current suite. Serves its
// window (class "RightClick", title "RClick" unless told otherwise) until
// the window is destroyed or the program is told to stop (SIGTERM, SIGINT).
//
//   kelc-companion [--class NAME] [--title TEXT] [--root FOLDER] [--notify-fd N]
#include <cstdio>
#include <exception>
#include <string>

#include "start_options.h"
#include "window_program.h"

int main(int argc, char** argv) {
  using namespace kelc::companion;
  WindowProgram program{"RightClick", "RClick"};
  const auto options = parse_start_options("kelc-companion", argc, argv,
                                           [&](std::string_view option, std::string_view value) {
                                             if (option == "--class") program.class_name = value;
                                             else if (option == "--title") program.title = value;
                                             else return false;
                                             return true;
                                           });
  const bool nameless = program.class_name.empty() && program.title.empty();
  if (options && nameless) std::fputs("kelc-companion: the window needs a class or a title\n", stderr);
  if (!options || nameless) {
    std::fputs("usage: kelc-companion [--class NAME] [--title TEXT] [--root FOLDER] [--notify-fd N]\n", stderr);
    return 2;
  }
  apply(*options);
  program.notify_fd = options->notify_fd;
  try {
    return serve_window(program);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kelc-companion: %s\n", error.what());
    return 1;
  }
}
