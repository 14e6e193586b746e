// "Confirm" of the Parameter tab against the emulated controller, including
// one that never answers.
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

#include <kelapi/binding.h>
#include <kelc/host.h>
#include <protocol/connection.h>

#include "panelora_fixture.h"

namespace panelora::test {
namespace {

namespace api = kelapi::bound;

class ParameterTab : public PaneloraTest {
 protected:
  // Writing the backup before start() keeps the start-up backup from being made.
  frmMain& start_loaded() {
    write_valid_backup();
    return start();
  }
  static int right_click_time() {
    // Opens its own connection, so the value comes back from the controller and not from the
    // window.
    const kelc::protocol::Connection connection("USB_DEVICE0");
    return api::GetRightClickTime(connection.handle());
  }
};

TEST_F(ParameterTab, ConfirmWritesTheBarsAndSaysUpdateOk) {
  frmMain& window = start_loaded();
  // Each pair is a bar position and the milliseconds the label must show: 50 gives 400 and 150
  // gives 1200, which is 8 ms per step in both cases.
  for (const auto& [bar, milliseconds] : {std::pair{50, 400}, std::pair{150, 1200}}) {
    SCOPED_TRACE(bar);
    // Dialogs and fixpending are reset on every pass, so the second pass checks only its own
    // confirm.
    dialogs.messages.clear();
    window.fixpending = 0;
    window.HScrRightClickTime->setValue(bar);
    window.HScroll1->setValue(4);
    window.HScroll2->setValue(2);
    EXPECT_EQ(window.rightClickTime.value->text(), QString::number(milliseconds));
    click("Command6");
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Update OK"});
    EXPECT_EQ(right_click_time(), milliseconds);
    EXPECT_EQ(api::GetDoubleClickSpeed(200), 4);
    EXPECT_EQ(api::GetDoubleClickArea(200), 2);
    EXPECT_EQ(window.fixpending, 1);
    EXPECT_EQ(window.busy, 0);
  }
}

TEST_F(ParameterTab, ControllerThatNeverAnswersGetsTenAttemptsAndUpdateError) {
  frmMain& window = start_loaded();
  const int speed_before = api::GetDoubleClickSpeed(200);
  // Chooses a speed different from the current one, so a write that did reach the controller would
  // show in the read-back.
  window.HScroll1->setValue(speed_before == 9 ? 8 : 9);
  fault("USB_DEVICE0", "silent");
  // Clearing the log means the counts below include only the commands the confirm sent.
  clear_frames();
  const std::uint64_t started = kelc::now_ms();
  click("Command6");
  const std::uint64_t took = kelc::now_ms() - started;
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Update Error"});
  const std::vector<std::string> sent = commands();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "Z"), 10);  // one wake per attempt
  EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const std::string& c) { return c.starts_with("SP"); }));
  EXPECT_EQ(api::GetDoubleClickSpeed(200), speed_before);  // never reached
  EXPECT_GE(took, 10u * 200);                              // at least the ten gaps, on the virtual clock
  EXPECT_EQ(window.fixpending, 1);
  EXPECT_EQ(window.busy, 0);
}

TEST_F(ParameterTab, ConfirmDoesNothingWhileAnotherOperationRuns) {
  frmMain& window = start_loaded();
  // Marks another operation as running; the confirm must then send nothing, show nothing and leave
  // fixpending at 0.
  window.busy = 1;
  clear_frames();
  click("Command6");
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(window.fixpending, 0);
}

}  // namespace
}  // namespace panelora::test
