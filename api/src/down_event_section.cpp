// The library's 2-byte shared data section (.HEvent): a small file in the
// machine's run folder, mapped shared by every process that loads the
// library. Each loaded process holds a shared lock on it; whoever can take
// the lock exclusively is alone, and clears the section on load and unload,
// so it starts at zero for the first process and is cleared after the last.
#include <kelapi/kelapi.h>

#include <kelc/host.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

namespace {

constexpr size_t kSectionSize = 2;
constexpr const char* kSectionFileName = "kelapi.HEvent";

class SharedSection {
 public:
  SharedSection() { attach(); }
  ~SharedSection() { detach(); }
  SharedSection(const SharedSection&) = delete;
  SharedSection& operator=(const SharedSection&) = delete;

  uint8_t* bytes() { return mapped_ != nullptr ? mapped_ : private_bytes_; }

 private:
  void attach() noexcept;
  void detach() noexcept;

  int fd_ = -1;
  uint8_t* mapped_ = nullptr;
  pid_t owner_ = 0;  // a forked child shares the parent's lock and must leave it alone
  // Without a machine run folder the flag still works inside this process.
  uint8_t private_bytes_[kSectionSize] = {};
};

int lock(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

void SharedSection::attach() noexcept {
  std::filesystem::path path;
  try {
    path = kelc::run_dir() / kSectionFileName;
  } catch (...) {
    return;
  }
  // The run folder belongs to a running machine; the library never creates it.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) != 0 ||
      (info.st_size < static_cast<off_t>(kSectionSize) && ::ftruncate(fd, kSectionSize) != 0)) {
    ::close(fd);
    return;
  }
  void* mapping = ::mmap(nullptr, kSectionSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapping == MAP_FAILED) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  mapped_ = static_cast<uint8_t*>(mapping);
  owner_ = ::getpid();
  if (lock(fd_, LOCK_EX | LOCK_NB) == 0) std::memset(mapped_, 0, kSectionSize);  // first process
  lock(fd_, LOCK_SH);
}

void SharedSection::detach() noexcept {
  if (mapped_ == nullptr) return;
  if (::getpid() == owner_ && lock(fd_, LOCK_EX | LOCK_NB) == 0) std::memset(mapped_, 0, kSectionSize);  // last process
  ::munmap(mapped_, kSectionSize);
  ::close(fd_);
  mapped_ = nullptr;
  fd_ = -1;
}

SharedSection section;

std::atomic_ref<uint8_t> down_event_flag() { return std::atomic_ref<uint8_t>(section.bytes()[0]); }

}  // namespace

extern "C" int WINAPI GetDownEventStatus(void) {
  return down_event_flag().load(std::memory_order_relaxed) != 0 ? 1 : 0;
}

extern "C" int WINAPI SetDownEventStatus(void) {
  down_event_flag().store(1, std::memory_order_relaxed);
  return 1;
}
