// One epoll loop that every descriptor of the daemon waits in. Callbacks
// run on the loop's thread; the loop sleeps in epoll_wait while idle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "unique_fd.h"

namespace nvtmgr {

class EventLoop {
 public:
  using Callback = std::function<void(uint32_t events)>;

  // Removes its descriptor from the loop when it goes; keep it declared
  // after the descriptor it watches so it is destroyed first.
  class Watch {
   public:
    Watch() = default;
    Watch(Watch&& other) noexcept;
    Watch& operator=(Watch&& other) noexcept;
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch();
    void reset();
    // Changes the events waited for.
    void update(uint32_t events);
    explicit operator bool() const { return loop_ != nullptr; }

   private:
    friend class EventLoop;
    Watch(EventLoop* loop, uint64_t id) : loop_(loop), id_(id) {}
    EventLoop* loop_ = nullptr;
    uint64_t id_ = 0;
  };

  EventLoop();  // throws std::system_error when epoll is unavailable

  // Level-triggered; events are EPOLLIN and friends. Throws std::system_error
  // when the descriptor cannot be watched.
  [[nodiscard]] Watch watch(int fd, uint32_t events, Callback callback);

  // Runs until stop() is called from a callback.
  void run();
  void stop() { running_ = false; }

 private:
  struct Entry {
    int fd;
    std::shared_ptr<Callback> callback;
  };
  void remove(uint64_t id);
  void modify(uint64_t id, uint32_t events);

  UniqueFd epoll_;
  // Ids rather than descriptors identify entries, so an entry removed and a
  // new one on the same descriptor number within one wakeup never mix.
  std::unordered_map<uint64_t, Entry> entries_;
  uint64_t next_id_ = 1;
  bool running_ = false;
};

}  // namespace nvtmgr
