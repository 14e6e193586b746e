// MessageBoxA goes to the installed presenter, or to standard error.
#include <gtest/gtest.h>
#include <kelc/message_box.h>

#include <windows.h>

namespace kelc::test {
namespace {

TEST(MessageBoxTest, AnInstalledPresenterSeesTheBoxAndAnswersIt) {
  MessageBoxRecorder recorder(IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "Can't modify timeout!!!", "MyApp", MB_OK), IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "Save?", "Romsmith", MB_YESNO | MB_ICONQUESTION), IDNO);
  const std::vector<ShownMessage> expected{
      {"Can't modify timeout!!!", "MyApp", MB_OK},
      {"Save?", "Romsmith", MB_YESNO | MB_ICONQUESTION}};
  EXPECT_EQ(recorder.shown(), expected);
}

TEST(MessageBoxTest, WithoutAPresenterTheTextGoesToStandardErrorAndTheDefaultButtonAnswers) {
  testing::internal::CaptureStderr();
  const int answer = MessageBoxA(nullptr, "Can't find RButton App!", "Kelc", MB_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kelc: Can't find RButton App!\n");
  EXPECT_EQ(answer, IDOK);
}

TEST(MessageBoxTest, TheRecorderPutsBackThePresenterItReplaced) {
  MessageBoxRecorder outer(IDCANCEL);
  {
    MessageBoxRecorder inner(IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "inner", "t", MB_YESNO), IDYES);
  }
  EXPECT_EQ(MessageBoxA(nullptr, "outer", "t", MB_OKCANCEL), IDCANCEL);
  ASSERT_EQ(outer.shown().size(), 1u);
  EXPECT_EQ(outer.shown()[0].text, "outer");
}

TEST(MessageBoxTest, TheDefaultButtonFollowsTheTypeAndDefButtonFlags) {
  struct Case {
    UINT type;
    int answer;
  };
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
