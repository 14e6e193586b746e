#include "registry_writer.h"

#include <cstdio>

#include "kelc/host.h"

namespace nvtmgr {
namespace {

// How soon a write the registry refused is tried again.
constexpr auto kRetryInterval = std::chrono::milliseconds(100);

}  // namespace

RegistryWriter::~RegistryWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void RegistryWriter::post(std::string key_path, std::string name, DWORD type, std::vector<uint8_t> data) {
  Name key{std::move(key_path), std::move(name)};
  Value value{type, std::move(data)};
  {
    std::lock_guard lock(mutex_);
    // Nothing queued: written at once, so readers see it as soon as the
    // request is answered. Once anything waits, everything queues behind
    // it, so an older value never lands after a newer one.
    if (pending_.empty() && writing_ == 0) {
      const kelc::RegistryWithoutWaiting without_waiting;
      if (write(key, value) == ERROR_SUCCESS) return;
    }
    pending_[std::move(key)] = std::move(value);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_all();
}

bool RegistryWriter::flush(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  const bool done = settled_.wait_for(lock, limit, [this] { return pending_.empty() && writing_ == 0; });
  for (const auto& [name, value] : pending_)
    std::fprintf(stderr, "nvtmgrd: %s under HKLM\\%s was not written: the registry stayed locked\n",
                 name.second.c_str(), name.first.c_str());
  return done;
}

LSTATUS RegistryWriter::write(const Name& name, const Value& value) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, name.first.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExA(key, name.second.c_str(), 0, value.type, value.data.data(),
                          static_cast<DWORD>(value.data.size()));
  RegCloseKey(key);
  return status;
}

void RegistryWriter::run() {
  // Never waits inside the registry: the manager's own thread may need it.
  const kelc::RegistryWithoutWaiting without_waiting;
  std::unique_lock lock(mutex_);
  bool reported_busy = false;
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    if (pending_.empty()) return;  // stopping with nothing left
    std::map<Name, Value> batch = std::exchange(pending_, {});
    writing_ = batch.size();
    lock.unlock();
    std::map<Name, std::pair<Value, LSTATUS>> refused;
    for (auto& [name, value] : batch) {
      const LSTATUS status = write(name, value);
      if (status != ERROR_SUCCESS) refused.emplace(name, std::pair{std::move(value), status});
    }
    lock.lock();
    writing_ = 0;
    // A refused value goes back unless a newer one came meanwhile.
    for (auto& [name, refusal] : refused) {
      if (!reported_busy)
        std::fprintf(stderr, "nvtmgrd: cannot write %s under HKLM\\%s yet (error %d); kept and retried\n",
                     name.second.c_str(), name.first.c_str(), static_cast<int>(refusal.second));
      pending_.try_emplace(name, std::move(refusal.first));
    }
    if (!refused.empty()) {
      reported_busy = true;
      if (stopping_) return;
      wake_.wait_for(lock, kRetryInterval, [this] { return stopping_; });
    } else {
      if (reported_busy) std::fprintf(stderr, "nvtmgrd: the registry took the kept settings\n");
      reported_busy = false;
    }
    if (pending_.empty()) settled_.notify_all();
  }
}

RegistryWriter& registry_writer() {
  static RegistryWriter writer;
  return writer;
}

}  // namespace nvtmgr
