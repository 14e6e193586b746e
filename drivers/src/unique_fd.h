// The host's owning file descriptor, under this component's own name.
#pragma once

#include <kelc/unique_fd.h>

namespace nvtmgr {
using kelc::UniqueFd;
}  // namespace nvtmgr
