// A device manager played by the test: it serves root/run/dev/<name> and
// answers each request as the test's script says, so a test can give the
// library answers no real manager gives (too short, refused).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <kelapi/request_codes.h>

namespace kelapi::test {

struct ScriptedRequest {
  std::optional<Request> request;  // nothing for a code the numbering lacks
  std::vector<uint8_t> input;
};

class ScriptedManager {
 public:
  // The bytes to answer with; nothing fails the request.
  using Script = std::function<std::optional<std::vector<uint8_t>>(const ScriptedRequest&)>;

  // Requests are decoded in the numbering given (the older build's tests
  // play an older manager).
  ScriptedManager(std::string_view device_name, Script script, Numbering numbering = kBuildNumbering);
  ~ScriptedManager();
  ScriptedManager(const ScriptedManager&) = delete;
  ScriptedManager& operator=(const ScriptedManager&) = delete;

  std::vector<ScriptedRequest> requests() const;

 private:
  void serve();
  void answer(int connection, const std::vector<uint8_t>& message);

  Script script_;
  Numbering numbering_;
  std::string path_;
  int listener_ = -1;
  int stop_pipe_[2] = {-1, -1};
  mutable std::mutex mutex_;
  std::vector<ScriptedRequest> requests_;
  std::thread thread_;
};

}  // namespace kelapi::test
