// Sets a busy flag for as long as an operation runs and clears it however
// the operation ends.
#pragma once

#include <cstdint>

namespace panelora {

class BusyScope {
 public:
  explicit BusyScope(std::uint8_t& flag) : flag_(flag) { flag_ = 1; }
  ~BusyScope() { flag_ = 0; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  std::uint8_t& flag_;
};

}  // namespace panelora
