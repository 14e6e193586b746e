// The remover's command line: one hardware id, optionally in double quotes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace remover {

// The command line after the program name, as Windows hands it to a
// program: the arguments joined by blanks.
std::string command_line_text(int argc, char** argv);
// The first and the last character go when the first is a double quote.
std::string without_enclosing_quotes(std::string argument);

enum class IdForm { UsbController, RootRs232, Other };
IdForm id_form(std::string_view argument);

// An argument naming an INF: the file name ending in ".inf" (back to the
// blank before it) and the same name ending in "pnf".
struct InfNames {
  std::string inf;
  std::string pnf;
};
std::optional<InfNames> inf_names(std::string_view argument);

}  // namespace remover
