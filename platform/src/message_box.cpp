// MessageBoxA hands the box to the process's presenter. Without one
// installed (a windowless program) the box is shown by the message box
// helper beside this library when there is a desktop to show it on;
// otherwise the text goes to standard error and the default button answers.
#include <kelc/message_box.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include <kelc/desktop_display.h>

#include "c_boundary.h"

extern char** environ;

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

std::span<const int> buttons_of(UINT type);

// The helper program installed beside this library.
std::optional<std::filesystem::path> helper_program() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&helper_program), &info) == 0 || info.dli_fname == nullptr) return std::nullopt;
  const auto helper = std::filesystem::path(info.dli_fname).parent_path() / "kelc-message-box";
  if (::access(helper.c_str(), X_OK) != 0) return std::nullopt;
  return helper;
}

// Shows the box through the helper and waits for the button; nullopt when it
// could not be shown.
std::optional<int> show_on_desktop(std::string_view text, std::string_view caption, UINT type) {
  const auto helper = helper_program();
  if (!helper) return std::nullopt;
  const std::string caption_arg(caption);
  const std::string type_arg = std::to_string(type);
  const std::string text_arg(text);
  char* argv[] = {const_cast<char*>(helper->c_str()), const_cast<char*>(caption_arg.c_str()),
                  const_cast<char*>(type_arg.c_str()), const_cast<char*>(text_arg.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The toolkit's own complaints are not the program's output.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, helper->c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status)) return std::nullopt;
  const int answer = WEXITSTATUS(status);
  const auto buttons = buttons_of(type);
  for (const int button : buttons)
    if (button == answer) return answer;
  return std::nullopt;
}

int show_without_presenter(std::string_view text, std::string_view caption, UINT type) {
  if (desktop_display_available()) {
    // A second try: the helper's toolkit may have been turned away by a
    // server that had just closed another connection.
    for (int attempt = 0; attempt < 2; ++attempt)
      if (const auto answer = show_on_desktop(text, caption, type)) return *answer;
  }
  return print_to_stderr(text, caption, type);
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
    return presenter ? presenter(text, caption, uType) : kelc::show_without_presenter(text, caption, uType);
  });
}

}  // extern "C"
