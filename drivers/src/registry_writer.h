// Writes the manager's registry values without ever waiting for another
// process that holds the registry's write lock: a value the registry does not
// take at once is kept (the newest one per name) and written by a thread of
// the writer's own as soon as the registry takes it, retried until then. The
// daemon flushes what is left before it exits.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace nvtmgr {

class RegistryWriter {
 public:
  RegistryWriter() = default;
  ~RegistryWriter();
  RegistryWriter(const RegistryWriter&) = delete;
  RegistryWriter& operator=(const RegistryWriter&) = delete;

  // HKLM\key_path "name" = data (type REG_DWORD, REG_SZ, REG_BINARY): written
  // now when the registry takes it without waiting, else queued.
  void post(std::string key_path, std::string name, DWORD type, std::vector<uint8_t> data);
  // Waits until everything queued is written or the limit passes; false
  // (and the values that are lost named on standard error) in the latter case.
  bool flush(std::chrono::milliseconds limit);

 private:
  struct Value {
    DWORD type = 0;
    std::vector<uint8_t> data;
  };
  using Name = std::pair<std::string, std::string>;  // key path, value name
  void run();
  static LSTATUS write(const Name& name, const Value& value);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable settled_;
  std::map<Name, Value> pending_;
  size_t writing_ = 0;  // values taken off pending_ and not yet settled
  bool stopping_ = false;
  std::thread thread_;
};

// The daemon's one writer.
RegistryWriter& registry_writer();

}  // namespace nvtmgr
