// The host's owning file descriptor, under this component's own name.
#pragma once

#include <kelc/unique_fd.h>

namespace kelc::machine {
using kelc::UniqueFd;
}  // namespace kelc::machine
