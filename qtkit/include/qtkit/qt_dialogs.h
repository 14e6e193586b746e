// Message boxes, file dialogs and the beep on the screen, owned by the main
// window.
#pragma once

#include "dialogs.h"

class QWidget;

namespace qtkit {

class QtDialogs final : public Dialogs {
 public:
  explicit QtDialogs(QWidget* owner = nullptr) : owner_(owner) {}
  void set_owner(QWidget* owner) { owner_ = owner; }

  Answer message(std::string_view text, std::string_view caption, Buttons buttons) override;
  std::string open_file(std::string_view initial_folder, std::string_view filter) override;
  std::string save_file(std::string_view initial_folder, std::string_view filter) override;
  void beep() override;

 private:
  QWidget* owner_;
};

}  // namespace qtkit
