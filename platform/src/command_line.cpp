/*
 * Splits a command line into strings. The first token is the program: its quotes are dropped and
 * every other character is kept. Each later token goes through the backslash-and-quote loop until
 * a blank outside quotes ends it.
 */
#include "command_line.h"

namespace kelc::detail {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> arguments;
  size_t at = 0;
  while (at < line.size() && is_blank(line[at])) ++at;
  // An empty line, or one of only blanks, gives no arguments at all, not even an empty program
  // name.
  if (at == line.size()) return arguments;

  std::string program;
  bool quoted = false;
  for (; at < line.size() && (quoted || !is_blank(line[at])); ++at) {
    if (line[at] == '"') {
      quoted = !quoted;
    } else {
      program += line[at];
    }
  }
  arguments.push_back(std::move(program));

  for (;;) {
    while (at < line.size() && is_blank(line[at])) ++at;
    if (at == line.size()) break;
    std::string argument;
    quoted = false;
    while (at < line.size() && (quoted || !is_blank(line[at]))) {
      size_t backslashes = 0;
      while (at < line.size() && line[at] == '\\') {
        ++backslashes;
        ++at;
      }
      if (at < line.size() && line[at] == '"') {
        // Three backslashes and then a quote give one backslash and a literal quote. Four
        // backslashes give two backslashes, and the quote turns quoting on or off.
        argument.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          argument += '"';
        } else if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
          argument += '"';  // "" inside quotes
          ++at;
        } else {
          quoted = !quoted;
        }
        ++at;
      } else {
        argument.append(backslashes, '\\');
        if (at < line.size() && (quoted || !is_blank(line[at]))) argument += line[at++];
      }
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace kelc::detail
