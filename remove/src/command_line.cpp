/*
 * Reads the remover's argument: it joins argv into one line, strips enclosing quotes, classifies
 * the hardware id by its prefix and picks INF and PNF names out of the text.
 */
#include "command_line.h"

namespace remover {

std::string command_line_text(int argc, char** argv) {
  std::string text;
  // Starts at 1 to skip the program name. With no arguments the result is empty, which main treats
  // as missing.
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

std::string without_enclosing_quotes(std::string argument) {
  if (argument.empty() || argument.front() != '"') return argument;
  argument.erase(0, 1);
  // The last character is dropped without checking that it is a quote; a lone quote leaves an
  // empty string.
  if (!argument.empty()) argument.pop_back();
  return argument;
}

IdForm id_form(std::string_view argument) {
  // These prefix tests are case-sensitive.
  if (argument.starts_with("USB\\Vid_1391")) return IdForm::UsbController;
  if (argument.starts_with("root\\NvtRs232")) return IdForm::RootRs232;
  return IdForm::Other;
}

std::optional<InfNames> inf_names(std::string_view argument) {
  const size_t at = argument.find(".inf");
  if (at == std::string_view::npos) return std::nullopt;
  const size_t end = at + 4;
  // Searching backward from the match finds the blank before the name. For "x a.inf" the match is
  // at 3 and the blank at 1, so start is 2, inf is "a.inf" and pnf is "a.pnf". Anything after
  // ".inf" is dropped.
  const size_t blank = argument.rfind(' ', at);
  const size_t start = blank == std::string_view::npos ? 0 : blank + 1;
  InfNames names;
  names.inf = std::string(argument.substr(start, end - start));
  names.pnf = names.inf.substr(0, names.inf.size() - 3) + "pnf";
  return names;
}

}  // namespace remover
