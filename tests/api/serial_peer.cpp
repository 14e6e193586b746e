// Another program on a controller's COM port: opens it, asks the model
// ("UT") and prints the reply in hex. Exit 2 when the port is in use.
#include <kelc/serial_port.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: serial_peer COM-NUMBER\n");
    return 1;
  }
  kelc::SerialPort port;
  if (!port.open_com(std::atoi(argv[1]), "9600,n,8,1")) {
    std::printf("busy: %s\n", port.last_error_text().c_str());
    return 2;
  }
  const std::vector<uint8_t> frame{0x01, 'U', 'T', 0x0D};
  if (!port.write(frame)) return 1;
  std::vector<uint8_t> reply;
  while (reply.empty() || reply.back() != 0x0D) {
    if (!port.wait_readable(3000)) break;
    const auto bytes = port.read_available();
    reply.insert(reply.end(), bytes.begin(), bytes.end());
  }
  for (size_t i = 0; i < reply.size(); ++i) std::printf(i == 0 ? "%02X" : " %02X", reply[i]);
  std::printf("\n");
  return reply.empty() ? 1 : 0;
}
