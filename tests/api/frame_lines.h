// What the frame log shows, as the library tests compare it.
#pragma once

#include "exchange.h"
#include "owed_replies.h"
#include "test_machine.h"

#include <string>
#include <string_view>
#include <vector>

namespace kelapi::test {

// Bytes as upper-case hex pairs separated by blanks, as the frame log writes them.
std::string hex(std::string_view bytes);
// The frames the controller received, as hex text, in order.
std::vector<std::string> received(const kelc::test::TestMachine& machine, std::string_view controller);

// What a controller that never answers adds to an exchange: the library
// waits once for the reply's lifetime instead of the fixed 50 ms; after that
// it no longer waits past the fixed waits until the controller answers.
inline uint64_t unanswered_wait_ms(std::string_view mode) {
  return mode == "silent" ? kReplyLifetimeMs - kExchangeSleepMs : 0;
}

}  // namespace kelapi::test
