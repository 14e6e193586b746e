// Display partitions and display-change tracking have no effect in this
// build: the exports are kept so that callers bind them, and answer 0.
#include <kelapi/kelapi.h>

namespace {

int no_partition() { return 0; }

}  // namespace

extern "C" int WINAPI PartitionDisplay(int, int, int) { return 0; }

extern "C" int WINAPI GetPartition_Mode(void) { return no_partition(); }

extern "C" int WINAPI GetPartition_Parts(void) { return no_partition(); }

extern "C" int WINAPI GetPartitioned_Display(void) { return no_partition(); }

extern "C" int WINAPI SetDisplayChange(int) { return 0; }

extern "C" int WINAPI GetDisplayChange(void) { return 0; }
