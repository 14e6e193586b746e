/*
 * Answers dialogs without a display: messages go to standard error, and file dialogs return no
 * name.
 */
#include "console_dialogs.h"

#include <cstdio>
#include <string>

namespace panelora {

// Writes "Panelora: [caption] text", dropping the brackets when the caption is empty; a yes/no
// question gets No.
qtkit::Answer ConsoleDialogs::message(std::string_view text, std::string_view caption, qtkit::Buttons buttons) {
  const std::string line = "Panelora: " + (caption.empty() ? std::string() : "[" + std::string(caption) + "] ") +
                           std::string(text) + "\n";
  std::fputs(line.c_str(), stderr);
  return buttons == qtkit::Buttons::yes_no ? qtkit::Answer::no : qtkit::Answer::ok;
}

std::string ConsoleDialogs::open_file(std::string_view, std::string_view) { return {}; }
std::string ConsoleDialogs::save_file(std::string_view, std::string_view) { return {}; }

}  // namespace panelora
