// A controller in a fresh state folder, and the byte helpers the tests share.
#pragma once

#include "fwemu/controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fwemu::test {

using Bytes = std::vector<uint8_t>;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fwemu-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline Bytes frame(std::string_view text) {
  Bytes b{0x01};
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0x0D);
  return b;
}

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline const Bytes kAck{0x01, '0', 0x0D};
inline const Bytes kRefusal{0x01, '1', 0x0D};

inline std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline ControllerDescription usb_controller() {
  ControllerDescription d;
  d.name = "USB_DEVICE0";
  return d;
}

class ControllerTest : public ::testing::Test {
 protected:
  std::filesystem::path state_dir() const { return dir_.path() / "USB_DEVICE0"; }

  Controller& controller() {
    if (!controller_) restart();
    return *controller_;
  }
  // A new controller on the same state folder, as after a power cycle.
  void restart(ControllerDescription description = usb_controller()) {
    controller_.reset();
    controller_ = std::make_unique<Controller>(std::move(description), state_dir());
  }

  // Sends one frame, waits as long as a prompt controller needs to answer it
  // (at most kPromptMs) and returns what the controller has sent by then.
  static constexpr uint64_t kPromptMs = 50;
  Bytes exchange(std::string_view text) {
    controller().receive(frame(text), now_);
    const auto due = controller().next_due();
    if (due && *due <= now_ + kPromptMs) now_ = std::max(now_, *due);
    return controller().take_due(now_);
  }
  uint16_t get(uint8_t address) {
    bool known = false;
    const uint16_t value = controller().parameter(address, &known);
    EXPECT_TRUE(known) << "address " << int{address};
    return value;
  }

  uint64_t now_ = 1000;

 private:
  TempDir dir_;
  std::unique_ptr<Controller> controller_;
};

}  // namespace fwemu::test
