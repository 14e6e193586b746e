// A module with one plain export and one published only under a decorated
// name through its export table.
#include <kelc/export_table.h>

namespace {
int probe_triple(int value) { return value * 3; }
}  // namespace

extern "C" {

__attribute__((visibility("default"))) int probe_add(int a, int b) { return a + b; }

// extern: a const inside a linkage block would otherwise be file-local.
__attribute__((visibility("default"))) extern const KelcExport kelc_export_table[] = {
    {"?ProbeTriple@@YGHH@Z", reinterpret_cast<void (*)()>(&probe_triple)},
    {nullptr, nullptr},
};

}  // extern "C"
