// A second process with the library loaded, for the shared down-event flag:
// reads "get", "set" or "quit" lines and answers each with the flag.
#include <kelapi/kelapi.h>

#include <cstdio>
#include <cstring>

int main() {
  char line[32];
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("ready %d\n", GetDownEventStatus());
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    if (std::strncmp(line, "set", 3) == 0) SetDownEventStatus();
    if (std::strncmp(line, "quit", 4) == 0) return 0;
    std::printf("%d\n", GetDownEventStatus());
  }
  return 0;
}
