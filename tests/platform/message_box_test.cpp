// MessageBoxA goes to the installed presenter; without one to a real box on
// a desktop, or to standard error.
#include <gtest/gtest.h>
#include <kelc/message_box.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <windows.h>

#include "scoped_variable.h"
#include "x_server.h"

namespace kelc::test {
namespace {

// MessageBoxRecorder takes the answer it gives. While it lives, MessageBoxA returns that answer
// and records each call's text, caption and type in order.
TEST(MessageBoxTest, AnInstalledPresenterSeesTheBoxAndAnswersIt) {
  MessageBoxRecorder recorder(IDNO);
  // Even a box with only an OK button returns IDNO, so the answer comes from the presenter and not
  // from the buttons the type lists.
  EXPECT_EQ(MessageBoxA(nullptr, "Can't modify timeout!!!", "MyApp", MB_OK), IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "Save?", "Romsmith", MB_YESNO | MB_ICONQUESTION), IDNO);
  const std::vector<ShownMessage> expected{
      {"Can't modify timeout!!!", "MyApp", MB_OK},
      {"Save?", "Romsmith", MB_YESNO | MB_ICONQUESTION}};
  EXPECT_EQ(recorder.shown(), expected);
}

TEST(MessageBoxTest, WithoutAPresenterTheTextGoesToStandardErrorAndTheDefaultButtonAnswers) {
  // With neither an X nor a Wayland display named, there is no desktop, so the text fallback is
  // taken.
  const ScopedVariable no_x("DISPLAY", nullptr);
  const ScopedVariable no_wayland("WAYLAND_DISPLAY", nullptr);
  testing::internal::CaptureStderr();
  const int answer = MessageBoxA(nullptr, "Can't find RButton App!", "Kelc", MB_OK);
  // The fallback writes the caption, a colon and a space, then the text and a newline.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kelc: Can't find RButton App!\n");
  // MB_OK has one button, which is therefore the default answer.
  EXPECT_EQ(answer, IDOK);
}

// On a desktop the box is a real window; the button the user presses is the
// answer, and nothing goes to standard error.
TEST(MessageBoxTest, WithoutAPresenterOnADesktopTheUserAnswersARealBox) {
  const auto x = XServer::start();
  // A missing tool skips the test rather than failing it.
  if (!x) GTEST_SKIP() << "needs Xvfb and xdotool";
  const ScopedVariable display("DISPLAY", x->display().c_str());
  const ScopedVariable platform("QT_QPA_PLATFORM", nullptr);
  struct Case {
    UINT type;
    const char* keys;
    int answer;
  };
  // Return presses the default button, which is the first one unless MB_DEFBUTTON2 moves it to the
  // second. Escape answers IDCANCEL.
  const Case cases[] = {
      {MB_YESNO | MB_ICONQUESTION, "Return", IDYES},
      {MB_YESNO | MB_DEFBUTTON2, "Return", IDNO},
      {MB_OKCANCEL, "Escape", IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    testing::internal::CaptureStderr();
    // The box blocks its caller, so it runs on another thread while this one finds and answers the
    // window. Capturing c by reference holds because get() is called before the iteration ends.
    auto shown = std::async(std::launch::async, [&] { return MessageBoxA(nullptr, "Restore now?", "Boxed", c.type); });
    std::string box;
    // Polls up to 600 times, 100 ms apart, which is about a minute. It stops early if the call
    // already returned without a window, or once a visible window titled exactly "Boxed" is found.
    for (int i = 0; i < 600 && box.empty(); ++i) {
      if (shown.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) break;
      box = x->xdotool("search --onlyvisible --name '^Boxed$'");
      if (box.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (box.empty()) {
      // get() still waits for the thread, and the failure message shows the answer and whatever
      // the fallback printed.
      ADD_FAILURE() << "no box on the desktop; answered " << shown.get() << ", said: "
                    << testing::internal::GetCapturedStderr();
      continue;
    }
    // windowfocus --sync waits until the box has focus, so the key reaches it and not another
    // window.
    x->xdotool("windowfocus --sync " + box + " key " + c.keys);
    EXPECT_EQ(shown.get(), c.answer);
    // Empty standard error shows that the real window replaced the text fallback.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

TEST(MessageBoxTest, TheRecorderPutsBackThePresenterItReplaced) {
  MessageBoxRecorder outer(IDCANCEL);
  {
    // Recorders nest. Destroying inner must reinstate outer, not leave no presenter.
    MessageBoxRecorder inner(IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "inner", "t", MB_YESNO), IDYES);
  }
  EXPECT_EQ(MessageBoxA(nullptr, "outer", "t", MB_OKCANCEL), IDCANCEL);
  // Only the call made after inner ended may reach outer.
  ASSERT_EQ(outer.shown().size(), 1u);
  EXPECT_EQ(outer.shown()[0].text, "outer");
}

TEST(MessageBoxTest, TheDefaultButtonFollowsTheTypeAndDefButtonFlags) {
  struct Case {
    UINT type;
    int answer;
  };
  // Worked example: MB_ABORTRETRYIGNORE lists Abort, Retry and Ignore, so MB_DEFBUTTON2 gives
  // IDRETRY. MB_RETRYCANCEL without a flag gives its first button, which is also IDRETRY.
  const Case cases[] = {
      {MB_OK | MB_ICONERROR, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_OK | MB_DEFBUTTON3, IDOK},  // no third button: the first
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.type);
    EXPECT_EQ(default_message_box_answer(test.type), test.answer);
  }
}

}  // namespace
}  // namespace kelc::test
