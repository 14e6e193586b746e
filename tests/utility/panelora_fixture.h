// A Panelora window on a fresh emulated machine (virtual clock), with its
// own working folder and a scripted dialog answerer.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <scripted_dialogs.h>
#include <test_machine.h>

#include "frm_main.h"

class QRadioButton;

namespace panelora::test {

// The linked machine's description with the USB controller's fields changed
// (for example {"firmware":"V32109"}) and, when rs232 is false, without the
// RS232 controller.
std::string description_with(const nlohmann::json& usb_fields, bool rs232 = true);

// Commands a controller received, as text between the frame bytes ("UT",
// "GP01", "SP9C0380"), in order.
std::vector<std::string> commands_of(const kelc::test::TestMachine& machine, std::string_view controller);

// Sets a fault on a controller as soon as it has received a given command:
// checked on every pass of the event loop, as the window's waits run it.
class FaultWhenSeen {
 public:
  FaultWhenSeen(const kelc::test::TestMachine& machine, std::string controller, std::string command,
                nlohmann::json fault);
  bool fired() const { return fired_; }

 private:
  void check();
  const kelc::test::TestMachine& machine_;
  std::string controller_;
  std::string command_;
  nlohmann::json fault_;
  QTimer timer_;
  bool fired_ = false;
};

class PaneloraTest : public ::testing::Test {
 protected:
  PaneloraTest();
  ~PaneloraTest() override;

  // Brings the machine up (the default linked machine when not called).
  void up(const std::string& description = kelc::test::linked_description());
  // Makes the window; runs the guard, shows it and runs the load step when
  // the guard lets it. Returns the window.
  frmMain& start();
  // Makes the window without running anything.
  frmMain& make_window();

  // Commands the controller received, as text between the frame bytes
  // ("UT", "GP01", "SP9C0380"), in order; frames()/clear as on the machine.
  std::vector<std::string> commands(std::string_view controller = "USB_DEVICE0") const;
  // Frames the controller received as hexadecimal bytes ("01 55 54 0D").
  std::vector<std::string> received(std::string_view controller = "USB_DEVICE0") const;
  void clear_frames(std::string_view controller = "USB_DEVICE0") const;
  void fault(std::string_view controller, std::string_view mode, int count = -1) const;
  // Writes one parameter word straight to the controller, as a setup step.
  void set_parameter(std::string_view controller, const char* address, int high, int low) const;

  // A loose file in the working folder, lines joined with CR LF.
  void write_file(std::string_view name, const std::vector<std::string>& lines) const;
  // A backup file that counts as present, so the start-up backup is not made.
  void write_valid_backup() const;

  template <typename Widget>
  Widget* child(const char* name) const {
    auto* widget = window_->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // Member of a control array (Option2, Option3).
  QRadioButton* option(const char* name, int index) const;
  void click(const char* button) const;

  std::optional<kelc::test::TestMachine> machine;
  qtkit::test::ScriptedDialogs dialogs;
  std::filesystem::path folder;
  std::unique_ptr<frmMain> window_;
};

}  // namespace panelora::test
