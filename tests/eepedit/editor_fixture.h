// The editor's window on a fresh emulated machine: the window is shown
// offscreen and loaded (controllers listed, probed and activated) before each
// test, with a scripted dialog answerer and a working folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <scripted_dialogs.h>
#include <test_machine.h>

#include "eeprom_image.h"
#include "form1.h"

class QLabel;
class QPushButton;

namespace romsmith::test {

// 63 EEPROM words (1..63) with a recognisable, checkable pattern.
std::vector<int> sample_words();
// An image whose words 1..63 are the given ones.
EepromImage image_of(const std::vector<int>& words);

// One linked USB controller holding the words, and one linked RS232 one.
std::string linked_machine(const std::vector<int>& usb_words = sample_words());

class EditorTest : public ::testing::Test {
 protected:
  // The machine the test runs on; linked_machine() unless overridden.
  virtual std::string description() const { return linked_machine(); }
  // Runs before the window is loaded, on the machine already up.
  virtual void before_load() {}

  void SetUp() override;
  void TearDown() override;

  // ---- the window ----
  template <typename Widget = QWidget>
  Widget* control(const char* name) const {
    auto* found = form->findChild<Widget*>(QString::fromLatin1(name));
    if (found == nullptr) ADD_FAILURE() << "no control " << name;
    return found;
  }
  QString text_of(const char* label) const;
  QLabel* label9(int index) const;
  std::vector<std::string> lines() const;
  void click(const char* button);
  // A mouse press on Load or Save with the modifiers held.
  void press(const char* button, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const char* target = "List1");
  void type_into(const char* field, const QString& text);
  // Ctrl+A, the password and Enter.
  void unlock();
  // Selects the lines of these words (and no other).
  void select_words(const std::vector<int>& words);
  void double_click_word(int word);
  void read_eep() { click("Command2"); }
  void load_bin(const std::filesystem::path& file);

  // ---- the controller side ----
  // The frames a controller received, as their command text ("GP81").
  std::vector<std::string> received(std::string_view controller = "USB_DEVICE0") const;
  // Words 0..63 as the controller holds them now.
  std::vector<int> controller_eeprom(std::string_view controller = "USB_DEVICE0") const;
  void fault(std::string_view controller, const char* mode, int count);
  void clear_frames();

  // ---- files ----
  std::filesystem::path file(std::string_view name) const { return folder_ / std::string(name); }
  static void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
  static std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
  static void write_text(const std::filesystem::path& path, std::string_view text);
  static std::string read_text(const std::filesystem::path& path);

  // Runs before every wait the editor makes (to change the controller in
  // the middle of an operation).
  void on_wait(std::function<void()> hook) { wait_hook_ = std::move(hook); }

  std::unique_ptr<kelc::test::TestMachine> machine;
  qtkit::test::ScriptedDialogs dialogs;
  std::unique_ptr<Form1> form;
  // What the load step sent to each controller and showed.
  std::map<std::string, std::vector<std::string>> frames_at_load;
  std::vector<std::string> messages_at_load;

 private:
  std::filesystem::path folder_;
  std::filesystem::path previous_folder_;
  std::function<void()> wait_hook_;
};

}  // namespace romsmith::test
