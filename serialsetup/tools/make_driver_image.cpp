// Writes an emulated driver file: make_driver_image OUT VERSION PROGRAM-LINE
// (VERSION as 3.2.2.3), used by the build to make the driver files that the
// installers ship.
#include <kelc/driver_image.h>

#include <charconv>
#include <cstdio>
#include <string_view>

namespace {

bool parse_version(std::string_view text, uint16_t (&parts)[4]) {
  for (int i = 0; i < 4; ++i) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parts[i]);
    if (ec != std::errc{}) return false;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    if (i < 3) {
      if (!text.starts_with('.')) return false;
      text.remove_prefix(1);
    }
  }
  return text.empty();
}

}  // namespace

int main(int argc, char** argv) {
  uint16_t version[4] = {};
  if (argc != 4 || !parse_version(argv[2], version)) {
    std::fprintf(stderr, "usage: make_driver_image OUT MAJOR.MINOR.BUILD.REVISION \"PROGRAM ARGS\"\n");
    return 2;
  }
  if (!kelc::write_driver_image(argv[1], version[0], version[1], version[2], version[3], argv[3])) {
    std::fprintf(stderr, "make_driver_image: cannot write %s (program line \"%s\")\n", argv[1], argv[3]);
    return 1;
  }
  return 0;
}
