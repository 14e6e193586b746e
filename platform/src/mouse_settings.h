// The double-click settings, shared by SystemParametersInfoA and
// GetSystemMetrics.
#pragma once

#include <windows.h>

namespace kelc::detail {

UINT double_click_time();
UINT double_click_width();
UINT double_click_height();

}  // namespace kelc::detail
