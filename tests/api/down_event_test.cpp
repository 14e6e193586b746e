// The down-event flag lives in a section shared by every process that has
// the library loaded: set in one, seen in all; cleared after the last.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "api_test_support.h"
#include "run_program.h"

extern char** environ;

namespace kelapi::test {
namespace {

namespace fs = std::filesystem;

// One running down_event_probe, spoken to over its standard input and output.
class Probe {
 public:
  explicit Probe(const fs::path& root) {
    int to_child[2];
    int from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    const std::string program = kelc::test::program_path("down_event_probe").string();
    const std::string root_setting = "KELC_ROOT=" + root.string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    char* envp[] = {const_cast<char*>(root_setting.c_str()), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    input_ = ::fdopen(to_child[1], "w");
    output_ = ::fdopen(from_child[0], "r");
    ready_flag_ = answer();
  }
  ~Probe() { quit(); }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  // The flag as the probe saw it right after loading the library.
  std::string ready_flag() const { return ready_flag_; }
  std::string ask(const char* command) {
    std::fprintf(input_, "%s\n", command);
    std::fflush(input_);
    return answer();
  }
  void quit() {
    if (pid_ <= 0) return;
    std::fputs("quit\n", input_);
    std::fclose(input_);
    std::fclose(output_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  std::string answer() {
    char line[64] = {};
    if (output_ == nullptr || std::fgets(line, sizeof line, output_) == nullptr) return "<no answer>";
    std::string text = line;
    while (!text.empty() && (text.back() == '\n')) text.pop_back();
    return text;
  }

  pid_t pid_ = -1;
  FILE* input_ = nullptr;
  FILE* output_ = nullptr;
  std::string ready_flag_;
};

TEST(DownEventFlag, IsSharedWhileAnyProcessHasTheLibraryLoaded) {
  char pattern[] = "/tmp/kelapi-section-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  fs::create_directories(root / "run");

  {
    Probe first(root);
    EXPECT_EQ(first.ready_flag(), "ready 0");
    Probe second(root);
    EXPECT_EQ(second.ask("set"), "1");
    EXPECT_EQ(first.ask("get"), "1");

    second.quit();
    EXPECT_EQ(first.ask("get"), "1");  // still loaded in the first
    Probe third(root);
    EXPECT_EQ(third.ready_flag(), "ready 1");
  }
  // The last process cleared the section on its way out...
  std::ifstream section(root / "run" / "kelapi.HEvent", std::ios::binary);
  std::string bytes(2, '?');
  section.read(bytes.data(), 2);
  EXPECT_EQ(bytes, std::string(2, '\0'));
  // ...and the next one starts from zero.
  Probe after(root);
  EXPECT_EQ(after.ready_flag(), "ready 0");
  after.quit();
  fs::remove_all(root);
}

}  // namespace
}  // namespace kelapi::test
