// MessageBoxA hands the box to the process's presenter. Without one
// installed there is no window system to show it on: the text goes to
// standard error and the default button answers.
#include <kelc/message_box.h>

#include <array>
#include <cstdio>
#include <mutex>
#include <span>

#include "c_boundary.h"

namespace kelc {

namespace {

std::mutex presenter_mutex;
Presenter& installed_presenter() {
  static Presenter presenter;
  return presenter;
}

int print_to_stderr(std::string_view text, std::string_view caption, UINT type) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
  return default_message_box_answer(type);
}

std::span<const int> buttons_of(UINT type) {
  static constexpr std::array<int, 1> ok{IDOK};
  static constexpr std::array<int, 2> ok_cancel{IDOK, IDCANCEL};
  static constexpr std::array<int, 3> abort_retry_ignore{IDABORT, IDRETRY, IDIGNORE};
  static constexpr std::array<int, 3> yes_no_cancel{IDYES, IDNO, IDCANCEL};
  static constexpr std::array<int, 2> yes_no{IDYES, IDNO};
  static constexpr std::array<int, 2> retry_cancel{IDRETRY, IDCANCEL};
  static constexpr std::array<int, 3> cancel_try_continue{IDCANCEL, IDTRYAGAIN, IDCONTINUE};
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return ok_cancel;
    case MB_ABORTRETRYIGNORE: return abort_retry_ignore;
    case MB_YESNOCANCEL: return yes_no_cancel;
    case MB_YESNO: return yes_no;
    case MB_RETRYCANCEL: return retry_cancel;
    case MB_CANCELTRYCONTINUE: return cancel_try_continue;
    default: return ok;
  }
}

}  // namespace

Presenter set_message_box_presenter(Presenter presenter) {
  std::lock_guard lock(presenter_mutex);
  return std::exchange(installed_presenter(), std::move(presenter));
}

int default_message_box_answer(UINT type) {
  const auto buttons = buttons_of(type);
  // A default button beyond the type's buttons falls back to the first.
  const size_t chosen = (type & MB_DEFMASK) >> 8;
  return chosen < buttons.size() ? buttons[chosen] : buttons.front();
}

}  // namespace kelc

extern "C" {

KELC_HOST_API int WINAPI MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  return kelc::detail::guarded(0, [&]() -> int {
    kelc::Presenter presenter;
    {
      std::lock_guard lock(kelc::presenter_mutex);
      presenter = kelc::installed_presenter();
    }
    // Called outside the lock: a presenter may run an event loop that shows
    // further boxes.
    const std::string_view text = lpText != nullptr ? lpText : "";
    const std::string_view caption = lpCaption != nullptr ? lpCaption : "Error";
    return presenter ? presenter(text, caption, uType)
                     : kelc::print_to_stderr(text, caption, uType);
  });
}

}  // extern "C"
