// Every request's layout, status and count rules, in both numberings,
// through CreateFileA / DeviceIoControl against a running USB manager.
#include <gtest/gtest.h>

#include <optional>

#include "daemon_process.h"
#include "manager_client.h"

namespace drivers_test {
namespace {

using kelapi::Numbering;
using kelapi::Request;

// One scripted request: with out set the call must succeed with exactly those bytes, otherwise it
// must fail with error.
struct Step {
  std::string what;
  uint32_t code;
  Bytes input;
  DWORD capacity;
  std::optional<Bytes> out;  // nothing: the request fails
  DWORD error = 0;
};

// Records steps in the order they are added; each adder returns *this so a whole script chains in
// one expression.
class Steps {
 public:
  explicit Steps(Numbering n) : numbering_(n) {}
  // Dereferenced unchecked, so ok and fails take only requests that have a code in this numbering;
  // raw takes any code.
  uint32_t code(Request r) const { return *kelapi::code_of(r, numbering_); }
  Steps& ok(Request r, Bytes in, DWORD cap, Bytes out) {
    steps_.push_back({std::string(kelapi::info(r).name), code(r), std::move(in), cap, std::move(out)});
    return *this;
  }
  Steps& fails(Request r, Bytes in, DWORD cap, DWORD error) {
    steps_.push_back({std::string(kelapi::info(r).name), code(r), std::move(in), cap, std::nullopt, error});
    return *this;
  }
  Steps& raw(std::string what, uint32_t code, Bytes in, DWORD cap, std::optional<Bytes> out, DWORD error = 0) {
    steps_.push_back({std::move(what), code, std::move(in), cap, std::move(out), error});
    return *this;
  }
  const std::vector<Step>& all() const { return steps_; }

 private:
  Numbering numbering_;
  std::vector<Step> steps_;
};

// Set requests answer one byte: 1 when the value was taken, 0 when it was refused, as the reads
// after them show.
const Bytes kDone{1};
const Bytes kRefused{0};
const Bytes kNone{};

// Requests both numberings share; run in order, later steps see earlier changes.
Steps common_steps(Numbering n) {
  using R = Request;
  // The manager starts fresh, so the first reads give defaults such as report mode 1 and sound
  // status 0, 0.
  Steps s(n);
  // The script is stateful: report mode 3 is taken and read back, 4 and 0 are refused and leave it
  // at 3, and a read offering capacity 4 still returns one byte, so the count is the answer's size
  // and not the capacity.
  s.ok(R::GetReportMode, {0}, 1, {1})
      .ok(R::SetReportMode, {0, 3}, 1, kDone)
      .ok(R::GetReportMode, {0}, 1, {3})
      .ok(R::SetReportMode, {0, 4}, 1, kRefused)
      .ok(R::SetReportMode, {0, 0}, 1, kRefused)
      .ok(R::GetReportMode, {0}, 4, {3})
      .ok(R::SetRotation, {0, 2}, 1, kDone)
      .ok(R::SetRotation, {0, 4}, 1, kRefused)
      .ok(R::GetRotation, {0}, 1, {2})
      .ok(R::GetReportStatus, {0}, 1, {0})
      .ok(R::DisableTouchReport, {0, 2}, 1, kDone)
      .ok(R::GetReportStatus, {0}, 1, {1})
      .ok(R::DisableTouchReport, {0, 0}, 1, kDone)
      .ok(R::GetReportStatus, {0}, 1, {0})
      .ok(R::SetUpEvent, {0, 0x78, 0x56, 0x34, 0x12}, 1, kDone)
      .ok(R::GetSoundStatus, {0}, 2, {0, 0})
      .ok(R::EnableDownSound, {0, 1}, 1, kDone)
      .ok(R::GetSoundStatus, {0}, 2, {1, 0})
      .ok(R::EnableUpSound, {0, 1}, 1, kDone)
      .ok(R::EnableDownSound, {0, 0}, 1, kDone)
      .ok(R::GetSoundStatus, {0}, 2, {0, 1})
      .ok(R::SetExpandValue, concat({{0, 1}, u32_bytes(4095)}), 1, kDone)
      .ok(R::GetExpandValue, {0, 1}, 4, u32_bytes(4095))
      .ok(R::SetExpandValue, concat({{0, 2}, u32_bytes(4096)}), 1, kRefused)
      .ok(R::SetExpandValue, concat({{0, 5}, u32_bytes(1)}), 1, kRefused)
      .ok(R::GetExpandValue, {0, 2}, 4, u32_bytes(0))
      .fails(R::GetExpandValue, {0, 0}, 4, ERROR_INVALID_PARAMETER)
      .ok(R::GetBasePoint, {0}, 8, Bytes(8, 0))
      .ok(R::SetBasePoint, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 1, kDone)
      .ok(R::GetBasePoint, {0}, 8, {1, 2, 3, 4, 5, 6, 7, 8})
      .ok(R::SaveCalibrationData, concat({{0}, Bytes(24, 7)}), 1, kDone)
      .fails(R::SaveCalibrationData, concat({{0}, Bytes(23, 7)}), 1, ERROR_INVALID_PARAMETER)
      .ok(R::SetMmPartition, {0, 3}, 1, kDone)
      .fails(R::SetMmPartition, {7, 3}, 1, ERROR_DEV_NOT_EXIST)
      .ok(R::QueryMmSet, {0}, 4, {0, 0, 0, 0})
      .ok(R::AskMmFlag, {0}, 1, kDone)
      .ok(R::QueryMmSet, {0}, 4, {1, 0, 0, 0})
      .ok(R::SetDisplayArea, concat({{2}, u32_bytes(65535), u32_bytes(0), u32_bytes(65535), u32_bytes(65535)}), 1, kDone)
      .ok(R::SetDisplayArea, concat({{11}, Bytes(16, 0)}), 1, kRefused)
      .ok(R::SetDisplayArea, concat({{0}, Bytes(16, 0)}), 1, kRefused)
      .fails(R::SetDisplayArea, Bytes(16, 0), 1, ERROR_INVALID_PARAMETER)
      .ok(R::SetManualRightClick, {1}, 1, kDone)
      .ok(R::SetCalPoint, {0, 9, 4}, 0, kNone)
      .ok(R::GetCalPoint, {0}, 9, Bytes(9, 0))
      .ok(R::SetCalibrationPoint, {0, 1}, 1, kDone)
      .ok(R::GetCalibrationData, {0}, 8, Bytes(8, 0))
      .ok(R::IsPenUp, {0}, 1, {1})
      // Requests of the RS232 manager only.
      .fails(R::GetComPort, {0}, 1, ERROR_INVALID_FUNCTION)
      .fails(R::ReleaseComPort, {0}, 0, ERROR_INVALID_FUNCTION)
      .fails(R::ReopenComPort, {0}, 1, ERROR_INVALID_FUNCTION)
      .fails(R::ChangeComPort, Bytes(9, 0), 1, ERROR_INVALID_FUNCTION)
      // A device that is not attached, and answers that do not fit.
      .fails(R::GetReportMode, {9}, 1, ERROR_DEV_NOT_EXIST)
      .fails(R::GetReportMode, {0}, 0, ERROR_INSUFFICIENT_BUFFER)
      .fails(R::GetCalPoint, {0}, 8, ERROR_INSUFFICIENT_BUFFER)
      .fails(R::SetRotation, {0, 1}, 0, ERROR_INSUFFICIENT_BUFFER)
      .ok(R::GetRotation, {0}, 1, {2});
  // The closing read of rotation 2 shows that the failed SetRotation with no room for its answer
  // did not change it.
  return s;
}

// The raw steps send 0x17, 0x1D and 0x1E in both numberings and expect answers matching the state
// earlier steps left: in Current 0x17 reads report mode 3, offered 2 bytes but returning one.
std::vector<Step> steps_for(Numbering n) {
  using R = Request;
  Steps s = common_steps(n);
  if (n == Numbering::Current) {
    // In this numbering SetManualRightEvent needs five input bytes and four are refused; sound
    // type 3 and buzzer frequency 36 are refused and leave 2 and 2000.
    s.ok(R::SetManualRightEvent, {1, 2, 3, 4, 0}, 0, kNone)
        .fails(R::SetManualRightEvent, {1, 2, 3, 4}, 0, ERROR_INVALID_PARAMETER)
        .ok(R::GetManualRightClick, {0}, 4, u32_bytes(1))
        .ok(R::SetManualRightClickApp, {0}, 1, kDone)
        .ok(R::GetManualRightClick, {0}, 4, u32_bytes(0))
        .ok(R::GetSoundType, {0}, 4, u32_bytes(1))
        .ok(R::SetSoundType, {2}, 1, kDone)
        .ok(R::SetSoundType, {3}, 1, kRefused)
        .ok(R::GetSoundType, {0}, 4, u32_bytes(2))
        .ok(R::GetBuzzerFreq, {0}, 4, u32_bytes(1000))
        .ok(R::SetBuzzerFreq, u32_bytes(2000), 1, kDone)
        .ok(R::SetBuzzerFreq, u32_bytes(36), 1, kRefused)
        .ok(R::GetBuzzerFreq, {0}, 4, u32_bytes(2000))
        .ok(R::GetBuzzerDuration, {0}, 4, u32_bytes(10))
        .ok(R::SetBuzzerDuration, u32_bytes(150), 1, kDone)
        .ok(R::GetBuzzerDuration, {0}, 4, u32_bytes(150))
        .ok(R::GetAutoWake, {0}, 4, u32_bytes(0))
        .ok(R::GetTimeout, {0}, 4, u32_bytes(3000))
        .fails(R::GetSoundType, {0}, 3, ERROR_INSUFFICIENT_BUFFER)
        // The same code means something else in the other numbering.
        .raw("0x17 is GET_REPORT_MODE", kelapi::control_code(0x17), {0}, 2, Bytes{3})
        .raw("0x1D is SET_MM_PARTITION", kelapi::control_code(0x1D), {0, 5}, 1, kDone)
        .raw("0x1E is QUERY_MM_SET", kelapi::control_code(0x1E), {0}, 4, Bytes{1, 0, 0, 0});
  } else {
    // The older numbering takes a 4-byte SetManualRightEvent; its 0x17 returns sound status 0, 1
    // from the common steps, and 0x1E reads 0 after 0x1D turned double click off again.
    s.ok(R::SetManualRightEvent, {1, 2, 3, 4}, 0, kNone)
        .ok(R::GetDoubleClick, {0}, 1, {0})
        .ok(R::EnableDoubleClick, {0, 1}, 1, kDone)
        .ok(R::GetDoubleClick, {0}, 1, {1})
        .raw("0x17 is GET_SOUND_STATUS", kelapi::control_code(0x17), {0}, 2, Bytes{0, 1})
        .raw("0x1D is ENABLE_DOUBLE_CLICK", kelapi::control_code(0x1D), {0, 0}, 1, kDone)
        .raw("0x1E is GET_DOUBLE_CLICK", kelapi::control_code(0x1E), {0}, 1, Bytes{0})
        // The requests added after the older interface do not exist in it.
        .raw("no GET_SOUND_TYPE", kelapi::control_code(0x2F), {0}, 4, std::nullopt, ERROR_INVALID_FUNCTION)
        .raw("no BEEP", kelapi::control_code(0x3B), Bytes(9, 0), 1, std::nullopt, ERROR_INVALID_FUNCTION);
  }
  return s.all();
}

// Parameterized on the numbering, so one body runs each script.
class RequestFormats : public testing::TestWithParam<Numbering> {};

TEST_P(RequestFormats, AnswerAsTheirLayoutsSay) {
  const Numbering numbering = GetParam();
  // A new root and daemon for each instance, so state from one script never reaches the other.
  TestRoot root(machine({{{"name", "USB_DEVICE0"}}}, numbering == Numbering::Older));
  DaemonProcess daemon(root, "usb");
  ManagerClient client("\\\\.\\NvtUsbMgr", numbering);
  ASSERT_TRUE(client.is_open());

  const std::vector<Step> steps = steps_for(numbering);
  // Steps run in order and every mismatch is recorded without stopping; the trace gives index and
  // name to locate it in the script.
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + ": " + step.what);
    // Looked-up and raw codes take the same path; call_code throws if an answer overruns its
    // capacity.
    const Reply reply = client.call_code(step.code, step.input, step.capacity);
    if (step.out) {
      EXPECT_TRUE(reply.ok) << "error " << reply.error;
      EXPECT_EQ(reply.out, *step.out);
    } else {
      // For a failed step only ok and error are checked.
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(reply.error, step.error);
    }
  }
}

// Names the instances Current and Older in place of numeric indices.
INSTANTIATE_TEST_SUITE_P(BothNumberings, RequestFormats, testing::Values(Numbering::Current, Numbering::Older),
                         [](const testing::TestParamInfo<Numbering>& param) {
                           return param.param == Numbering::Current ? "Current" : "Older";
                         });

TEST(Beep, IsHeardInTheBeepLog) {
  TestRoot root(machine({{{"name", "USB_DEVICE0"}}}));
  DaemonProcess daemon(root, "usb");
  ManagerClient client;
  // The input is the device number, then frequency and duration as 32-bit little-endian words.
  const Reply reply = client.call(Request::Beep, concat({{0}, u32_bytes(1000), u32_bytes(40)}), 1);
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.out, kDone);
  client.call(Request::Beep, concat({{0}, u32_bytes(37), u32_bytes(10)}), 1);
  // The second answer is not checked, only its log line; the log has one line per beep in call
  // order.
  EXPECT_EQ(root.read_file("run/beep.log"), "beep 1000 40\nbeep 37 10\n");
}

}  // namespace
}  // namespace drivers_test
