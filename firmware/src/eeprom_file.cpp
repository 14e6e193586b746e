#include "fwemu/eeprom_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <vector>

namespace fwemu {

std::optional<EepromImage> read_eeprom_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() != kEepromFileSize) return std::nullopt;
  EepromImage image{};
  for (std::size_t i = 0; i < image.size(); ++i) {
    const auto low = static_cast<uint8_t>(bytes[2 * i]);
    const auto high = static_cast<uint8_t>(bytes[2 * i + 1]);
    image[i] = static_cast<uint16_t>(high << 8 | low);
  }
  return image;
}

bool write_eeprom_file(const std::filesystem::path& path, const EepromImage& image) {
  std::array<uint8_t, kEepromFileSize> bytes{};
  for (std::size_t i = 0; i < image.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(image[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(image[i] >> 8);
  }
  // A name of this process's own, so two writers never share a temporary.
  auto temporary = path;
  temporary += ".tmp." + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace fwemu
