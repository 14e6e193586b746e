/*
 * Wraps one epoll instance whose entries are keyed by a per-registration id stored in each event's
 * data. watch registers a descriptor and returns a Watch that owns the registration. Moving a
 * Watch transfers that ownership, and destroying or resetting it deletes the entry from both epoll
 * and the map. run waits with no timeout and dispatches each ready event to its callback through
 * the id. Once stop clears running_, run returns after the current callback.
 */
#include "event_loop.h"

#include <sys/epoll.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace nvtmgr {

// The moved-from watch gets a null loop, so its destructor removes nothing.
EventLoop::Watch::Watch(Watch&& other) noexcept
    : loop_(std::exchange(other.loop_, nullptr)), id_(other.id_) {}

EventLoop::Watch& EventLoop::Watch::operator=(Watch&& other) noexcept {
  if (this != &other) {
    // Drops this watch's own registration before taking over the other's.
    reset();
    loop_ = std::exchange(other.loop_, nullptr);
    id_ = other.id_;
  }
  return *this;
}

EventLoop::Watch::~Watch() { reset(); }

void EventLoop::Watch::reset() {
  // loop_ is nulled before removing, so a second reset does nothing.
  if (loop_) std::exchange(loop_, nullptr)->remove(id_);
}

void EventLoop::Watch::update(uint32_t events) {
  if (loop_) loop_->modify(id_, events);
}

EventLoop::EventLoop() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
  if (!epoll_) throw std::system_error(errno, std::generic_category(), "epoll_create1");
}

EventLoop::Watch EventLoop::watch(int fd, uint32_t events, Callback callback) {
  // Ids start at 1 and only grow, so no id is reused.
  const uint64_t id = next_id_++;
  epoll_event event{};
  event.events = events;
  event.data.u64 = id;
  if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &event) != 0)
    throw std::system_error(errno, std::generic_category(), "epoll_ctl");
  // Stored only after epoll accepted the descriptor, so a failed add leaves no map entry.
  entries_.emplace(id, Entry{fd, std::make_shared<Callback>(std::move(callback))});
  return Watch(this, id);
}

void EventLoop::remove(uint64_t id) {
  auto it = entries_.find(id);
  // An id already removed is ignored.
  if (it == entries_.end()) return;
  // The descriptor may already be closed; then the kernel dropped it itself.
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, it->second.fd, nullptr);
  entries_.erase(it);
}

void EventLoop::modify(uint64_t id, uint32_t events) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  epoll_event event{};
  event.events = events;
  event.data.u64 = id;
  if (::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, it->second.fd, &event) != 0)
    throw std::system_error(errno, std::generic_category(), "epoll_ctl");
}

void EventLoop::run() {
  running_ = true;
  // At most 32 events per wakeup; the rest stay ready under level triggering and come at the next
  // wait.
  std::array<epoll_event, 32> events{};
  while (running_) {
    const int n = ::epoll_wait(epoll_.get(), events.data(), static_cast<int>(events.size()), -1);
    if (n < 0) {
      // A signal interrupting the wait just waits again.
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "epoll_wait");
    }
    // Checking running_ lets stop() in a callback skip the rest of this batch.
    for (int i = 0; i < n && running_; ++i) {
      auto it = entries_.find(events[static_cast<size_t>(i)].data.u64);
      if (it == entries_.end()) continue;  // removed by an earlier callback
      // Keep the callback alive even if it removes its own entry.
      std::shared_ptr<Callback> callback = it->second.callback;
      (*callback)(events[static_cast<size_t>(i)].events);
    }
  }
}

}  // namespace nvtmgr
