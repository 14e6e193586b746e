// A program for the CreateProcessA tests. "ProbeProgram REPORT CODE [ARGS]"
// writes what it was started with to REPORT and exits with CODE;
// "ProbeProgram --pause" waits until a signal ends it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--pause") {
    for (;;) ::pause();
  }
  if (argc < 3) return 100;
  std::ofstream report(argv[1]);
  report << "cwd=" << std::filesystem::current_path().native() << "\n";
  const char* show = std::getenv("KELC_SHOW_WINDOW");
  report << "show=" << (show != nullptr ? show : "none") << "\n";
  report << "own_group=" << (::getpgrp() == ::getpid() ? 1 : 0) << "\n";
  const char* root = std::getenv("KELC_ROOT");
  report << "root=" << (root != nullptr ? root : "none") << "\n";
  for (int i = 3; i < argc; ++i) report << "arg=" << argv[i] << "\n";
  return std::atoi(argv[2]);
}
