// Whatever the umask of whoever brings the machine up, its sockets, files
// and folders get the suite's own modes, and every socket serves only its
// owner's user.
#include "test_machine.h"

#include "fwemu/description.h"
#include "kelc/socket_access.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kelc::test {
namespace {

namespace fs = std::filesystem;

class LooseUmask {
 public:
  LooseUmask() : previous_(::umask(0002)) {}
  ~LooseUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

// Connects to the socket and sends a message; true when anything answers.
bool answers(const fs::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socket.string().copy(address.sun_path, sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  const std::string request = R"({"cmd":"status"})";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  pollfd entry{fd, POLLIN, 0};
  char reply[256];
  const bool answered = ::poll(&entry, 1, 2000) == 1 && ::recv(fd, reply, sizeof reply, 0) > 0;
  ::close(fd);
  return answered;
}

TEST(MachineAccess, ModesDoNotFollowTheUmaskAndStrangersAreNotServed) {
  const LooseUmask loose;
  auto description = fwemu::builtin_description();  // a serial emulator, both managers and the companion window
  TestMachine m(fwemu::to_json(description));

  std::vector<fs::path> sockets;
  for (const auto& entry : fs::recursive_directory_iterator(m.root())) {
    struct stat info{};
    ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
    const mode_t mode = info.st_mode & 07777;
    if (S_ISSOCK(info.st_mode)) {
      EXPECT_EQ(mode, kSocketMode) << entry.path();
      sockets.push_back(entry.path());
    } else if (S_ISDIR(info.st_mode)) {
      EXPECT_EQ(mode & 022, 0u) << entry.path() << " is writable by others";
    } else if (S_ISREG(info.st_mode)) {
      EXPECT_EQ(mode & 022, 0u) << entry.path() << " is writable by others";
    }
  }
  ASSERT_GE(sockets.size(), 4u) << "two managers, an emulator control socket and a window";

  // Open the way up to the sockets for another user, so that only the peer
  // check stands between it and them.
  ASSERT_EQ(::chmod(m.root().c_str(), 0755), 0);
  for (const auto& socket : sockets) ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(255);
    int served = 0;
    for (const auto& socket : sockets) served += answers(socket) ? 1 : 0;
    ::_exit(served);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 255) GTEST_SKIP() << "needs root to act as another user";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "sockets that served a stranger";
  for (const auto& socket : sockets) ::chmod(socket.c_str(), kSocketMode);
}

}  // namespace
}  // namespace kelc::test
