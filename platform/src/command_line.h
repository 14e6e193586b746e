// Splitting a Windows command line into arguments the way Windows programs
// do it (the C runtime's rules), so CreateProcessA hands a started program
// the arguments its caller meant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelc::detail {

// The first argument (the program) ends at the first blank outside quotes
// and keeps its backslashes; later arguments follow the backslash-quote
// rules: 2n backslashes before a quote give n and the quote opens or
// closes, 2n+1 give n and a literal quote; "" inside quotes is one quote.
std::vector<std::string> split_command_line(std::string_view line);

}  // namespace kelc::detail
