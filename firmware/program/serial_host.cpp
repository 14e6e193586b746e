/*
 * Opens a pty pair and keeps both ends open. It sets the slave to raw mode at 9600 baud and makes
 * the master non-blocking, so the epoll loop can read and write it without waiting. read_available
 * drains the master until it would block, and send writes until everything is out, dropping what
 * the pty will not take.
 */
#include "serial_host.h"

#include <fcntl.h>
#include <termios.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace fwemu {
namespace {

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

SerialHost::SerialHost() {
  master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master_) fail("posix_openpt");
  if (::grantpt(master_.get()) != 0) fail("grantpt");
  if (::unlockpt(master_.get()) != 0) fail("unlockpt");
  char name[128];
  // ptsname_r fills name with the slave's path, which becomes the published COM port and the path
  // printed at start.
  if (::ptsname_r(master_.get(), name, sizeof name) != 0) fail("ptsname");
  slave_path_ = name;
  slave_.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave_) fail("open pty slave");

  // Raw, no echo: an echo would hand the controller its own replies back.
  termios tio{};
  if (::tcgetattr(slave_.get(), &tio) != 0) fail("tcgetattr");
  ::cfmakeraw(&tio);
  ::cfsetispeed(&tio, B9600);
  ::cfsetospeed(&tio, B9600);
  // CLOCAL makes the slave ignore modem control lines, and CREAD turns on its receiver.
  tio.c_cflag |= CLOCAL | CREAD;
  if (::tcsetattr(slave_.get(), TCSANOW, &tio) != 0) fail("tcsetattr");

  const int flags = ::fcntl(master_.get(), F_GETFL);
  // Without O_NONBLOCK the drain loop in read_available would block once the pty is empty instead
  // of seeing EAGAIN.
  if (flags < 0 || ::fcntl(master_.get(), F_SETFL, flags | O_NONBLOCK) != 0) fail("fcntl O_NONBLOCK");
}

std::vector<uint8_t> SerialHost::read_available() {
  std::vector<uint8_t> bytes;
  uint8_t buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master_.get(), buffer, sizeof buffer);
    if (n > 0) {
      bytes.insert(bytes.end(), buffer, buffer + n);
      continue;
    }
    // A read returning 0 also ends the drain, with whatever was collected so far.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) fail("read pty");
    return bytes;
  }
}

void SerialHost::send(std::span<const uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_.get(), bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      // A short write is followed by another from where it stopped.
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // Once the pty is full, the bytes not yet written are reported on stderr and dropped.
      std::fprintf(stderr, "fwemu: serial line full, %zu bytes lost\n", bytes.size() - done);
      return;
    } else {
      fail("write pty");
    }
  }
}

}  // namespace fwemu
