// What the frame log shows, as the library tests compare it.
#pragma once

#include "test_machine.h"

#include <string>
#include <string_view>
#include <vector>

namespace kelapi::test {

// Bytes as upper-case hex pairs separated by blanks, as the frame log writes them.
std::string hex(std::string_view bytes);
// The frames the controller received, as hex text, in order.
std::vector<std::string> received(const kelc::test::TestMachine& machine, std::string_view controller);

}  // namespace kelapi::test
