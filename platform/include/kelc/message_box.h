// Where MessageBoxA goes: the process's presenter. A Qt program installs
// one that shows a real dialog; a windowless program keeps the default,
// which prints "caption: text" to standard error and takes the default
// button; tests install a recorder.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <kelc/api.h>
#include <windows.h>

namespace kelc {

// Answers IDOK, IDYES, ... (0 means the box could not be shown).
using Presenter = std::function<int(std::string_view text, std::string_view caption, UINT type)>;

// Installs a presenter and returns the previous one; an empty one restores
// the default.
KELC_API Presenter set_message_box_presenter(Presenter presenter);
// The answer of the type's default button (MB_DEFBUTTONn picks among the
// type's buttons): IDOK for MB_OK, IDYES for MB_YESNO, ...
KELC_API int default_message_box_answer(UINT type);

struct ShownMessage {
  std::string text;
  std::string caption;
  UINT type = 0;
  bool operator==(const ShownMessage&) const = default;
};

// Records every message box and answers with a fixed button; restores the
// previous presenter when it goes.
class MessageBoxRecorder {
 public:
  explicit MessageBoxRecorder(int answer = IDOK) : shared_(std::make_shared<Shared>()) {
    previous_ = set_message_box_presenter(
        [shared = shared_, answer](std::string_view text, std::string_view caption, UINT type) {
          std::lock_guard lock(shared->mutex);
          shared->shown.push_back({std::string(text), std::string(caption), type});
          return answer;
        });
  }
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;
  ~MessageBoxRecorder() { set_message_box_presenter(std::move(previous_)); }

  std::vector<ShownMessage> shown() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->shown;
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::vector<ShownMessage> shown;
  };
  std::shared_ptr<Shared> shared_;
  Presenter previous_;
};

}  // namespace kelc
