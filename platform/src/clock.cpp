// Monotonic milliseconds and Sleep, real or on the machine's virtual clock.
//
// The virtual clock is an 8-byte counter in root/run/vclock mapped shared by
// every process of the machine, so one process's Sleep moves every
// process's time forward.
#include <kelc/host.h>
#include <kelc/socket_access.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

#include <windows.h>

namespace fs = std::filesystem;

namespace {

constexpr size_t kCounterSize = sizeof(uint64_t);

struct ClockState {
  std::string root;             // the root this state was taken for
  uint64_t* counter = nullptr;  // mapped counter, null in real mode
};

std::mutex clock_mutex;
ClockState clock_state;
bool clock_known = false;

fs::path vclock_path(const fs::path& root) { return root / "run" / "vclock"; }

uint64_t* map_counter(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(kCounterSize)) {
    ::close(fd);
    return nullptr;
  }
  void* memory = ::mmap(nullptr, kCounterSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  return memory == MAP_FAILED ? nullptr : static_cast<uint64_t*>(memory);
}

// The counter of the current root, or null in real mode. A mapping taken for
// an earlier root stays mapped: another thread may still be reading it.
uint64_t* current_counter() {
  const std::string root = kelc::machine_root().native();
  std::lock_guard lock(clock_mutex);
  if (!clock_known || clock_state.root != root) {
    clock_state = ClockState{root, map_counter(vclock_path(root))};
    clock_known = true;
  }
  return clock_state.counter;
}

uint64_t real_now_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

void real_sleep_ms(uint64_t ms) {
  timespec remaining{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace

namespace kelc {

bool virtual_clock_enabled() { return current_counter() != nullptr; }

void enable_virtual_clock(const fs::path& root) {
  create_folders(root / "run");
  const fs::path file = vclock_path(root);
  // Written under a temporary name first, so no process ever maps a counter
  // that is shorter than 8 bytes.
  const fs::path temporary = file.native() + ".tmp." + std::to_string(::getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw fs::filesystem_error("cannot create the virtual clock", temporary,
                                         std::error_code(errno, std::generic_category()));
  const uint64_t zero = 0;
  const bool written = ::write(fd, &zero, sizeof zero) == static_cast<ssize_t>(sizeof zero);
  ::close(fd);
  if (!written) {
    ::unlink(temporary.c_str());
    throw fs::filesystem_error("cannot write the virtual clock", temporary,
                               std::error_code(EIO, std::generic_category()));
  }
  // link() rather than rename(): a clock that is already running stays, so
  // processes that mapped it keep sharing one counter and time never goes back.
  const int linked = ::link(temporary.c_str(), file.c_str());
  const int link_error = errno;
  ::unlink(temporary.c_str());
  if (linked != 0 && link_error != EEXIST) {
    throw fs::filesystem_error("cannot create the virtual clock", file,
                               std::error_code(link_error, std::generic_category()));
  }
  std::lock_guard lock(clock_mutex);
  clock_known = false;  // look again on next use
}

uint64_t now_ms() {
  if (uint64_t* counter = current_counter()) {
    return std::atomic_ref<uint64_t>(*counter).load(std::memory_order_acquire);
  }
  return real_now_ms();
}

void advance_ms(uint64_t ms) {
  if (uint64_t* counter = current_counter()) {
    std::atomic_ref<uint64_t>(*counter).fetch_add(ms, std::memory_order_acq_rel);
    return;
  }
  real_sleep_ms(ms);
}

}  // namespace kelc

extern "C" {

KELC_HOST_API void WINAPI Sleep(DWORD dwMilliseconds) {
  try {
    kelc::advance_ms(dwMilliseconds);
  } catch (...) {
    // Sleep cannot fail; without a usable root it sleeps for real.
    real_sleep_ms(dwMilliseconds);
  }
}

KELC_HOST_API uint64_t WINAPI GetTickCount64(void) {
  try {
    return kelc::now_ms();
  } catch (...) {
    return real_now_ms();
  }
}

KELC_HOST_API DWORD WINAPI GetTickCount(void) { return static_cast<DWORD>(GetTickCount64()); }

}  // extern "C"
