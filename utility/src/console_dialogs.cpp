#include "console_dialogs.h"

#include <cstdio>
#include <string>

namespace panelora {

Answer ConsoleDialogs::message(std::string_view text, std::string_view caption, Buttons buttons) {
  const std::string line = "Panelora: " + (caption.empty() ? std::string() : "[" + std::string(caption) + "] ") +
                           std::string(text) + "\n";
  std::fputs(line.c_str(), stderr);
  return buttons == Buttons::yes_no ? Answer::no : Answer::ok;
}

std::string ConsoleDialogs::open_file(std::string_view, std::string_view) { return {}; }
std::string ConsoleDialogs::save_file(std::string_view, std::string_view) { return {}; }

}  // namespace panelora
