// The stand-in for the outside programs the utility starts: it writes its
// command line, window style and working folder to "<its file name>.launch"
// beside itself, then ends. Copied into a test's folder under the name the
// utility looks up.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char* argv[]) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return 2;
  std::string record;
  for (int i = 0; i < argc; ++i) record += "arg: " + std::string(argv[i]) + "\n";
  const char* show = std::getenv("KELC_SHOW_WINDOW");
  record += "show: " + std::string(show != nullptr ? show : "") + "\n";
  record += "cwd: " + fs::current_path(error).string() + "\n";
  // Written under another name first, so a reader never sees half of it.
  const fs::path file = self.parent_path() / (self.filename().string() + ".launch");
  const fs::path partial = file.string() + ".part";
  {
    std::ofstream out(partial, std::ios::binary);
    out << record;
    if (!out) return 3;
  }
  fs::rename(partial, file, error);
  return error ? 4 : 0;
}
