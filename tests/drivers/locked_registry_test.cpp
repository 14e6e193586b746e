// Another process holding the registry's write lock: readers carry on, the
// manager keeps serving, and a setting it acknowledged is stored once the
// lock frees, even across a restart.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "daemon_process.h"
#include "manager_client.h"

namespace drivers_test {
namespace {

using kelapi::Request;

// A separate process that takes the registry database's write lock and
// holds it until released.
class RegistryLocker {
 public:
  explicit RegistryLocker(const std::filesystem::path& root) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      sqlite3* db = nullptr;
      if (sqlite3_open_v2((root / "registry.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
          sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        ::_exit(2);
      char byte = 'L';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
      [[maybe_unused]] auto got = ::read(release[0], &byte, 1);
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(db);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_fd_ = release[1];
    char byte = 0;
    const bool locked = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!locked) throw std::runtime_error("the locker could not take the registry's write lock");
  }
  ~RegistryLocker() { release(); }
  void release() {
    if (release_fd_ < 0) return;
    ::close(release_fd_);
    release_fd_ = -1;
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
};

const std::string kControllerKey = "SYSTEM\\CurrentControlSet\\Services\\NvtUsb\\Parameters\\USB_DEVICE0";

class LockedRegistry : public testing::Test {
 protected:
  void SetUp() override {
    // A stall behind the lock (5 s) would fail the request instead of
    // passing unseen.
    ::setenv("KELC_DEVICE_TIMEOUT_MS", "2500", 1);
  }
  void TearDown() override { ::unsetenv("KELC_DEVICE_TIMEOUT_MS"); }

  TestRoot root_{machine({{{"name", "USB_DEVICE0"}}})};
};

TEST_F(LockedRegistry, ReadersAndTheManagerCarryOnAndTheSettingLandsWhenTheLockFrees) {
  std::optional<DaemonProcess> daemon(std::in_place, root_, "usb");
  ManagerClient client;
  ASSERT_TRUE(client.call(Request::GetRotation, {0}, 1).ok);
  HKEY probe = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Probe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &probe,
                            nullptr),
            ERROR_SUCCESS);
  const uint32_t seven = 7;
  RegSetValueExA(probe, "Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), sizeof seven);
  RegCloseKey(probe);
  {
    RegistryLocker locker(root_.path());
    const Reply set = client.call(Request::SetRotation, {0, 3}, 1);
    EXPECT_TRUE(set.ok) << "error " << set.error;
    ManagerClient other;
    EXPECT_EQ(other.call(Request::GetReportMode, {0}, 1).out, Bytes{1}) << "the manager stalled";
    EXPECT_EQ(client.call(Request::GetRotation, {0}, 1).out, Bytes{3});

    // A new process only reads: it never needs the lock.
    const pid_t reader = ::fork();
    if (reader == 0) {
      // Opening a key that exists through RegCreateKeyExA, as many callers
      // do, is a read as well.
      HKEY opened = nullptr;
      const bool opens = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Probe", 0, nullptr, 0, KEY_ALL_ACCESS,
                                         nullptr, &opened, nullptr) == ERROR_SUCCESS;
      ::_exit(opens && registry_dword("SOFTWARE\\Probe", "Value") == 7u ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a reader failed behind the write lock";
    locker.release();
  }
  // Written once the lock is gone.
  for (int i = 0; i < 100 && registry_dword(kControllerKey, "Rotation") != 3u; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(registry_dword(kControllerKey, "Rotation"), 3u);

  // Still locked when the manager stops: it waits for the lock to free and
  // stores the setting before it exits.
  {
    RegistryLocker locker(root_.path());
    EXPECT_TRUE(client.call(Request::SetRotation, {0, 2}, 1).ok);
    std::thread release_soon([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      locker.release();
    });
    daemon.reset();
    release_soon.join();
  }
  daemon.emplace(root_, "usb");
  ManagerClient after_restart;
  EXPECT_EQ(after_restart.call(Request::GetRotation, {0}, 1).out, Bytes{2});
}

}  // namespace
}  // namespace drivers_test
