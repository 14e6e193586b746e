// A library that calls itself kelapi but lacks most exports and has no
// export table: what the binding meets with an old or broken install.
#include <windows.h>

extern "C" __attribute__((visibility("default"))) BYTE WINAPI GetExistControllers(void) { return 7; }
extern "C" __attribute__((visibility("default"))) int WINAPI OpenController(const char*) { return 123; }
