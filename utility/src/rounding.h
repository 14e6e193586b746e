// Whole-number division as the settings are shown: to the nearest whole
// number, an exact half to the even neighbour.
#pragma once

namespace panelora {

constexpr int divide_rounding_half_even(int dividend, int divisor) {
  int quotient = dividend / divisor;
  const int twice_remainder = 2 * (dividend % divisor);
  if (twice_remainder > divisor || (twice_remainder == divisor && quotient % 2 != 0)) ++quotient;
  return quotient;
}

}  // namespace panelora
