// A malformed request fails alone: the same connection and every other
// client keep being served.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "daemon_process.h"
#include "kelc/host.h"
#include "manager_client.h"

namespace drivers_test {
namespace {

using kelapi::Request;
using kelc::wire::kMaxPayload;

// Both codes are looked up once in the current numbering and dereferenced unchecked, so both
// requests must have a code there for the raw messages below to be built.
const uint32_t kGetReportMode = *kelapi::code_of(Request::GetReportMode, kelapi::Numbering::Current);
const uint32_t kSetRotation = *kelapi::code_of(Request::SetRotation, kelapi::Numbering::Current);

class MalformedRequests : public testing::Test {
 protected:
  TestRoot root_{machine({{{"name", "USB_DEVICE0"}}})};
  // Members are built in declaration order, so the machine root exists before the daemon starts on
  // it.
  DaemonProcess daemon_{root_, "usb"};
  std::filesystem::path socket_ = kelc::device_socket("NvtUsbMgr");
};

TEST_F(MalformedRequests, FailWithAFittingErrorAndSpareTheConnection) {
  struct Case {
    const char* name;
    Bytes message;
    uint32_t error;
  };
  // The request header holds four 32-bit fields, so cutting the message to 8 bytes keeps only the
  // magic and the code.
  Bytes header_only = request_message(kGetReportMode, {}, 1);
  header_only.resize(8);
  // Each case pairs one message with the error the manager must answer; the in_length argument
  // makes the header announce 5 input bytes against 1 sent, or 1 against 2, and the two
  // kMaxPayload + 1 cases go one past the bound.
  const std::vector<Case> cases = {
      {"shorter than the header", header_only, ERROR_INVALID_PARAMETER},
      {"wrong magic", request_message(kGetReportMode, {0}, 1, 0x4B494F30), ERROR_INVALID_PARAMETER},
      {"fewer input bytes than announced", request_message(kGetReportMode, {0}, 1, kelc::wire::kRequestMagic, 5),
       ERROR_INVALID_PARAMETER},
      {"more input bytes than announced", request_message(kGetReportMode, {0, 0}, 1, kelc::wire::kRequestMagic, 1),
       ERROR_INVALID_PARAMETER},
      {"input above the largest payload", request_message(kGetReportMode, Bytes(kMaxPayload + 1, 0), 1),
       ERROR_INVALID_PARAMETER},
      {"output capacity above the largest payload", request_message(kGetReportMode, {0}, kMaxPayload + 1),
       ERROR_INVALID_PARAMETER},
      {"no such function", request_message(kelapi::control_code(0x00), {0}, 1), ERROR_INVALID_FUNCTION},
      {"not a request code at all", request_message(0x12345678, {0}, 1), ERROR_INVALID_FUNCTION},
      {"input too short for the request", request_message(kSetRotation, {0}, 1), ERROR_INVALID_PARAMETER},
      {"no device number", request_message(kGetReportMode, {}, 1), ERROR_INVALID_PARAMETER},
      {"device not attached", request_message(kGetReportMode, {5}, 1), ERROR_DEV_NOT_EXIST},
  };
  // One connection carries every case, so a manager that dropped it after any fault would make
  // receive return nothing and stop the loop at that case.
  RawConnection connection(socket_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ASSERT stops at the first broken exchange, because later answers on the same connection
    // would no longer line up with their cases.
    ASSERT_TRUE(connection.send(c.message));
    const auto answer = connection.receive();
    ASSERT_TRUE(answer) << "connection closed";
    EXPECT_EQ(answer->first.magic, kelc::wire::kAnswerMagic);
    EXPECT_EQ(answer->first.ok, 0u);
    EXPECT_EQ(answer->first.error, c.error);
    // A failed answer carries no payload: bytes_returned is zero and nothing follows the header.
    EXPECT_EQ(answer->first.bytes_returned, 0u);
    EXPECT_TRUE(answer->second.empty());
  }
  // After all eleven failures the same connection still gets device 0's report mode, 1 on a fresh
  // machine.
  EXPECT_EQ(report_mode_on(connection), Bytes{1});
}

TEST_F(MalformedRequests, ClientsThatVanishMidRequestDoNotDisturbOthers) {
  // Opened first, so it is already connected while the three misbehaving clients come and go.
  RawConnection steady(socket_);
  {
    // Gone before its answer is sent.
    RawConnection leaving(socket_);
    // The scope ends right after the send, closing the socket before the manager can answer.
    ASSERT_TRUE(leaving.send(request_message(kGetReportMode, {0}, 1)));
  }
  {
    // Asks for a long read and never reads the answer.
    RawConnection careless(socket_);
    // Send results are ignored because the manager may stop taking packets; the answers are never
    // read and are left for a socket that then closes.
    for (int i = 0; i < 50; ++i)
      careless.send(request_message(*kelapi::code_of(Request::Write, kelapi::Numbering::Current),
                                    {0, 0x01, 'U', 'T', 0x0D}, 0));
  }
  {
    // Shutting only the write side gives the manager end of input on a connection that is still
    // open, before the scope closes it fully.
    RawConnection half(socket_);
    ::shutdown(half.fd(), SHUT_WR);
  }
  // Both the connection opened before the disruptions and a new client opened after them must
  // still be served.
  EXPECT_EQ(report_mode_on(steady), Bytes{1});
  ManagerClient another;
  ASSERT_TRUE(another.is_open());
  EXPECT_EQ(another.call(Request::GetReportMode, {0}, 1).out, Bytes{1});
}

TEST_F(MalformedRequests, StrangersAreTurnedAway) {
  // The socket file's mode alone would keep another user out; open it up to
  // reach the credential check behind it.
  ASSERT_EQ(::chmod(root_.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(socket_.c_str(), 0666), 0);
  // The child reports by exit code: 0 no answer, 1 answered, 2 the connection threw, 3 it could
  // not switch to uid and gid 65534.
  const pid_t child = ::fork();
  if (child == 0) {
    // setgid must come before setuid, because after giving up root the process can no longer
    // change its group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    try {
      RawConnection stranger(socket_);
      stranger.send(request_message(kGetReportMode, {0}, 1));
      ::_exit(stranger.receive() ? 1 : 0);
    } catch (...) {
      ::_exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit 3 means the process lacked the rights to switch users, so the test is skipped rather than
  // failed.
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "needs root to act as another user";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a stranger got an answer";
  // The owner's own connection must still work after the stranger was refused.
  RawConnection owner(socket_);
  EXPECT_EQ(report_mode_on(owner), Bytes{1});
}

}  // namespace
}  // namespace drivers_test
