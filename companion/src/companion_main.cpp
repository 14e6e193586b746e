// kelc-companion: serves the companion window until it is destroyed or the
// program is told to stop (SIGTERM, SIGINT). One epoll loop over the
// window's socket and a signalfd; nothing runs while nobody sends.
//
//   kelc-companion [--class NAME] [--title TEXT] [--notify-fd N]
#include <kelc/host.h>
#include <kelc/window_host.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "message_log.h"

namespace {

struct Options {
  std::string class_name = "RightClick";
  std::string title = "RClick";
  int notify_fd = -1;
};

void usage() {
  std::fputs("usage: kelc-companion [--class NAME] [--title TEXT] [--notify-fd N]\n", stderr);
}

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "kelc-companion: %s needs a value\n", argv[i]);
      return std::nullopt;
    }
    const std::string_view value = argv[++i];
    if (option == "--class") {
      options.class_name = value;
    } else if (option == "--title") {
      options.title = value;
    } else if (option == "--notify-fd") {
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), options.notify_fd);
      if (error != std::errc() || end != value.data() + value.size() || options.notify_fd < 0) {
        std::fprintf(stderr, "kelc-companion: --notify-fd needs a descriptor number\n");
        return std::nullopt;
      }
    } else {
      std::fprintf(stderr, "kelc-companion: unknown option %s\n", argv[i - 1]);
      return std::nullopt;
    }
  }
  if (options.class_name.empty() && options.title.empty()) {
    std::fputs("kelc-companion: the window needs a class or a title\n", stderr);
    return std::nullopt;
  }
  return options;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

void notify_ready(int fd) {
  if (fd < 0) return;
  const char text[] = "ready\n";
  ssize_t written;
  do {
    written = ::write(fd, text, sizeof text - 1);
  } while (written < 0 && errno == EINTR);
  ::close(fd);
}

int serve(const Options& options) {
  // Blocked before anything else, so a stop request is never lost.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  if (::sigprocmask(SIG_BLOCK, &stop_signals, nullptr) != 0) return 1;
  Descriptor signals(::signalfd(-1, &stop_signals, SFD_CLOEXEC | SFD_NONBLOCK));
  Descriptor poller(::epoll_create1(EPOLL_CLOEXEC));
  if (signals.get() < 0 || poller.get() < 0) {
    std::perror("kelc-companion");
    return 1;
  }

  std::filesystem::create_directories(kelc::run_dir());
  kelc::companion::MessageLog log(kelc::run_dir() / "companion.log");
  bool destroyed = false;
  kelc::WindowServer window(
      options.class_name, options.title,
      [&](UINT msg, WPARAM wparam, LPARAM lparam, std::span<const uint8_t> copydata) -> LRESULT {
        log.append(kelc::companion::describe_message(msg, wparam, lparam, copydata));
        if (msg == WM_DESTROY || msg == WM_CLOSE) destroyed = true;
        return 1;
      });

  epoll_event window_event{};
  window_event.events = EPOLLIN;
  window_event.data.fd = window.fd();
  epoll_event signal_event{};
  signal_event.events = EPOLLIN;
  signal_event.data.fd = signals.get();
  if (::epoll_ctl(poller.get(), EPOLL_CTL_ADD, window.fd(), &window_event) != 0 ||
      ::epoll_ctl(poller.get(), EPOLL_CTL_ADD, signals.get(), &signal_event) != 0) {
    std::perror("kelc-companion");
    return 1;
  }
  notify_ready(options.notify_fd);

  while (!destroyed) {
    epoll_event events[2];
    const int ready = ::epoll_wait(poller.get(), events, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      std::perror("kelc-companion");
      return 1;
    }
    for (int i = 0; i < ready; ++i) {
      if (events[i].data.fd == signals.get()) return 0;  // the window goes with the server
      window.serve_one();
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse_options(argc, argv);
  if (!options) {
    usage();
    return 2;
  }
  try {
    return serve(*options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kelc-companion: %s\n", error.what());
    return 1;
  }
}
