/*
 * Maps a machine description's pointer kind to an opened output; None, and any value not listed,
 * gives null.
 */
#include "pointer_output.h"

namespace nvtmgr {

std::unique_ptr<PointerOutput> open_pointer_output(fwemu::PointerOutputKind kind) {
  switch (kind) {
    case fwemu::PointerOutputKind::X11: return open_x11_pointer();
    case fwemu::PointerOutputKind::Uinput: return open_uinput_pointer();
    case fwemu::PointerOutputKind::None: break;
  }
  return nullptr;
}

}  // namespace nvtmgr
