// A Panelora window over the stand-in library instead of a machine: the
// getters answer what the test sets, the raw channel answers scripted bytes.
#pragma once

#include <kelapi/binding.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "panelora_fixture.h"

namespace panelora::test {

class ReadbackTest : public PaneloraTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A window on the stand-in's controller USB_DEVICE0, nothing run yet.
  frmMain& window_on_stand_in();

  void set(const char* name, int value) const { set_(name, value); }
  void set_text(const char* name, const char* text) const { set_text_(name, text); }
  // The next command starting with prefix is answered with these bytes.
  void reply(const char* prefix, std::string_view bytes) const {
    reply_(prefix, bytes.data(), static_cast<int>(bytes.size()));
  }
  // Every command starting with prefix is answered with these bytes.
  void standing_reply(const char* prefix, std::string_view bytes) const {
    standing_reply_(prefix, bytes.data(), static_cast<int>(bytes.size()));
  }
  std::vector<std::string> written() const;
  std::vector<int> report_modes_set() const;
  std::vector<int> driver_version_lengths() const;
  void reset() const { reset_(); }

 private:
  void (*set_)(const char*, int) = nullptr;
  void (*set_text_)(const char*, const char*) = nullptr;
  void (*reply_)(const char*, const char*, int) = nullptr;
  void (*standing_reply_)(const char*, const char*, int) = nullptr;
  int (*commands_)(char*, int) = nullptr;
  int (*report_modes_)(int*, int) = nullptr;
  int (*lengths_)(int*, int) = nullptr;
  void (*reset_)() = nullptr;
  HMODULE module_ = nullptr;
  std::filesystem::path clock_root_;
};

}  // namespace panelora::test
