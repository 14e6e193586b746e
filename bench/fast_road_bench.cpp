// kelc_fast_road_bench: how long kelc's EEPROM and backup commands take on a
// serial controller, beside the wire time of what they send and receive at
// the line's baud rate and beside the window programs' fixed pacing.
//
//   kelc_fast_road_bench [--runs N]
#include "bench_machine.h"

#include "fwemu/controller.h"
#include "kelc/machine.h"

#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kBaud = 9600;
constexpr double kBitsPerByte = 10;  // 8N1: start, 8 data, stop
constexpr int kWords = 63;
constexpr int kBackupWords = 35;
// Touch reports held back ("MI" and its acknowledge) and let go ("MS" and
// its acknowledge) around every transfer.
constexpr int kQuietBytes = 4 + 3 + 4 + 3;
constexpr int kReadBytesPerWord = 6 + 6;              // "GP" AA, reply 0x01 HHLL 0x0D
constexpr int kWriteBytesPerWord = 10 + 3 + 6 + 6;    // "SP" AAHHLL, acknowledge, read-back

double wire_ms(int bytes) { return bytes * kBitsPerByte / kBaud * 1000; }
// The controller's write cycle for each EEPROM word written.
double programming_ms(int words) { return words * static_cast<double>(fwemu::Controller::kWordProgrammingMs); }

// Runs kelc with the arguments and returns its --json object.
nlohmann::json run_kelc(const fs::path& kelc, std::vector<std::string> args) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> argv{const_cast<char*>(kelc.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(kelc.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  std::array<char, 4096> chunk{};
  for (ssize_t n; (n = ::read(out[0], chunk.data(), chunk.size())) > 0;) text.append(chunk.data(), static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("kelc " + args[0] + " failed: " + text);
  return nlohmann::json::parse(text);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) try {
  const int runs = kelc::bench::number_option(argc, argv, "--runs", 5);
  const kelc::bench::BenchMachine machine(R"({"virtual_clock": false, "companion": "window",
      "controllers": [{"name": "RS232_DEVICE0", "attach": "serial", "com": 1}]})");
  const fs::path kelc = kelc::machine::own_bin_dir() / "kelc";
  const std::string root = machine.root().string();
  const std::string image = (machine.root() / "image.bin").string();
  const std::string backup = (machine.root() / "usrdef.eep").string();

  struct Operation {
    const char* name;
    std::vector<std::string> args;
    double line_ms;    // wire time, and EEPROM programming for writes
    double window_ms;  // the fixed waits of the window programs' own road
  };
  const std::vector<Operation> operations{
      {"eeprom read", {"eeprom", "RS232_DEVICE0", "read", image}, wire_ms(kQuietBytes + kWords * kReadBytesPerWord),
       100 + kWords * 160.0},
      {"eeprom write", {"eeprom", "RS232_DEVICE0", "write", image}, wire_ms(kQuietBytes + kWords * kWriteBytesPerWord) + programming_ms(kWords),
       300 + kWords * 720.0},
      {"backup", {"backup", "RS232_DEVICE0", backup}, wire_ms(kQuietBytes + kBackupWords * kReadBytesPerWord),
       100 + 200 + kBackupWords * 200.0},
      {"restore", {"restore", "RS232_DEVICE0", backup}, wire_ms(kQuietBytes + kBackupWords * kWriteBytesPerWord) + programming_ms(kBackupWords),
       0},
  };
  std::printf("kelc on a serial controller at %.0f baud, median of %d runs\n", kBaud, runs);
  std::printf("(line ms: the wire time of the words' frames and replies, and for writes %llu ms of\n"
              " EEPROM programming per word; restore also sets the touch settings through the library)\n\n",
              static_cast<unsigned long long>(fwemu::Controller::kWordProgrammingMs));
  std::printf("%-13s %10s %12s %8s %14s\n", "command", "kelc ms", "line ms", "ratio", "window road ms");
  for (const Operation& op : operations) {
    std::vector<double> elapsed;
    for (int run = 0; run < runs; ++run) {
      std::vector<std::string> args = op.args;
      args.insert(args.end(), {"--json", "--root", root});
      elapsed.push_back(run_kelc(kelc, args).at("elapsed_ms").get<double>());
    }
    const double ms = median(elapsed);
    if (op.window_ms > 0)
      std::printf("%-13s %10.0f %12.0f %7.2fx %14.0f\n", op.name, ms, op.line_ms, ms / op.line_ms, op.window_ms);
    else
      std::printf("%-13s %10.0f %12.0f %7.2fx %14s\n", op.name, ms, op.line_ms, ms / op.line_ms, "-");
  }
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "kelc_fast_road_bench: %s\n", e.what());
  return 1;
}
