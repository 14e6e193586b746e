// A driver program for the tests: reports ready and runs until it is
// stopped, as a service's program does. Its driver files are made by the
// tests (kelc::write_driver_image with "program=install_test_driver").
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--notify-fd") == 0) {
      const int fd = std::atoi(argv[i + 1]);
      if (::write(fd, "ready\n", 6) != 6) return 1;
      ::close(fd);
    }
  }
  int received = 0;
  sigwait(&stop, &received);
  return 0;
}
