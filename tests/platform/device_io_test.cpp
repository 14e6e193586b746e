// CreateFileA / DeviceIoControl against a small manager served by a thread
// of the test on root/run/dev/<name>.
#include <gtest/gtest.h>
#include <kelc/device_wire.h>
#include <kelc/host.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <windows.h>

#include "fresh_root.h"

namespace kelc::test {
namespace {

// What the fake manager sends back: the ok flag and error code go into the answer header, and
// claimed_count, when set, replaces the payload size there.
struct Answer {
  uint32_t ok = 1;
  uint32_t error = 0;
  std::vector<uint8_t> bytes;
  // Test hook: claim another count than the bytes sent.
  std::optional<uint32_t> claimed_count;
};

// One request as received: control code, the caller's output capacity and the input bytes.
struct Request {
  uint32_t code;
  uint32_t out_capacity;
  std::vector<uint8_t> input;
};

// A device manager that answers each request with respond(request) and
// counts what it received. hang_up_after: close each connection after
// that many answers.
class FakeManager {
 public:
  using Responder = std::function<Answer(const Request&)>;

  // Binds a sequenced-packet Unix socket at the device's socket path and starts the accepting
  // thread; it throws if bind fails, for example when a socket file is already at that path.
  FakeManager(std::string_view name, Responder respond, int hang_up_after = -1)
      : respond_(std::move(respond)), hang_up_after_(hang_up_after) {
    listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = device_socket(name).native();
    // The terminator is copied too, so the path must fit in sun_path; the long-path test binds its
    // own socket for that reason.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0) {
      throw std::runtime_error("cannot serve " + path);
    }
    thread_ = std::thread([this] { serve(); });
  }
  // The listener is shut down and its thread joined first, so no new connection or worker appears
  // while the connections are shut and workers joined; descriptors are closed only after every
  // worker has stopped using them.
  ~FakeManager() {
    ::shutdown(listener_, SHUT_RDWR);  // wakes accept()
    thread_.join();
    ::close(listener_);
    {
      std::lock_guard lock(mutex_);
      for (int connection : connections_) ::shutdown(connection, SHUT_RDWR);  // wakes recv()
    }
    for (std::thread& worker : workers_) worker.join();
    for (int connection : connections_) ::close(connection);
  }
  int requests() const { return requests_.load(); }

 private:
  void serve() {
    for (;;) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;
      // The lock guards connections_ and workers_, which the destructor also walks.
      std::lock_guard lock(mutex_);
      connections_.push_back(connection);
      workers_.emplace_back([this, connection] { serve_connection(connection); });
    }
  }

  void serve_connection(int connection) {
    std::vector<uint8_t> message(sizeof(wire::RequestHeader) + wire::kMaxPayload + 64);
    // The default of -1 is never reached by the count, so the loop runs until the peer goes or a
    // message is bad; 1 gives exactly one answer.
    for (int answered = 0; answered != hang_up_after_; ++answered) {
      const ssize_t size = ::recv(connection, message.data(), message.size(), 0);
      // A receive shorter than a header, including 0 when the peer closes or a failed call, ends
      // the connection.
      if (size < static_cast<ssize_t>(sizeof(wire::RequestHeader))) break;
      wire::RequestHeader header;
      std::memcpy(&header, message.data(), sizeof header);
      // Counted before validation, so a malformed request still shows in requests().
      ++requests_;
      Request request{header.code, header.out_capacity,
                      std::vector<uint8_t>(message.begin() + sizeof header, message.begin() + size)};
      // A wrong magic or an input length that differs from the header closes the connection
      // without an answer.
      if (header.magic != wire::kRequestMagic || header.in_length != request.input.size()) break;
      const Answer answer = respond_(request);
      const wire::AnswerHeader reply{
          wire::kAnswerMagic, answer.ok, answer.error,
          answer.claimed_count.value_or(static_cast<uint32_t>(answer.bytes.size()))};
      std::vector<uint8_t> out(sizeof reply);
      std::memcpy(out.data(), &reply, sizeof reply);
      out.insert(out.end(), answer.bytes.begin(), answer.bytes.end());
      // MSG_NOSIGNAL makes sending to a closed peer fail with an error instead of raising SIGPIPE.
      if (::send(connection, out.data(), out.size(), MSG_NOSIGNAL) < 0) break;
    }
    ::shutdown(connection, SHUT_RDWR);  // closed by the destructor, after the join
  }

  Responder respond_;
  int hang_up_after_;
  int listener_ = -1;
  std::atomic<int> requests_{0};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<int> connections_;
  std::vector<std::thread> workers_;
};

HANDLE open_device(const char* name) {
  return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// Sends the input back as a successful answer.
Answer echo(const Request& request) { return Answer{1, 0, request.input, std::nullopt}; }

using DeviceIoTest = PlatformTest;

TEST_F(DeviceIoTest, RequestAndAnswerTravelIntactAndUnwrittenOutputStays) {
  Request seen{};
  FakeManager manager("NvtUsbMgr", [&](const Request& request) {
    seen = request;
    return Answer{1, 0, {0x01, 0x02, 0x03}, std::nullopt};
  });
  HANDLE device = open_device("\\\\.\\NvtUsbMgr");
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  ASSERT_NE(device, nullptr);

  uint8_t input[] = {0x09, 0x41, 0x42};
  uint8_t output[16];
  std::memset(output, 0xAA, sizeof output);
  DWORD returned = 99;
  // CTL_CODE(0x22, 0x0E, METHOD_BUFFERED, 0) is 0x22 << 16 | 0x0E << 2 = 0x00220038, which the
  // manager must receive unchanged.
  ASSERT_TRUE(DeviceIoControl(device, CTL_CODE(FILE_DEVICE_UNKNOWN, 0x0E, METHOD_BUFFERED, 0),
                              input, sizeof input, output, sizeof output, &returned, nullptr));
  EXPECT_EQ(seen.code, 0x00220038u);
  EXPECT_EQ(seen.out_capacity, sizeof output);
  EXPECT_EQ(seen.input, std::vector<uint8_t>(input, input + sizeof input));
  EXPECT_EQ(returned, 3u);
  EXPECT_EQ(output[0], 0x01);
  EXPECT_EQ(output[2], 0x03);
  // Only the three returned bytes are written; the 0xAA fill shows the rest of the buffer is left
  // as it was.
  for (size_t i = 3; i < sizeof output; ++i) EXPECT_EQ(output[i], 0xAA) << "byte " << i;
  EXPECT_TRUE(CloseHandle(device));
}

TEST_F(DeviceIoTest, RefusedRequestSetsTheManagersError) {
  struct Case {
    DWORD error;
    DWORD expected_count;  // a refusal returns nothing, "more data" returns what fitted
  };
  // ERROR_GEN_FAILURE copies nothing, so the count is 0 and status keeps 0x55; ERROR_MORE_DATA
  // copies the one byte that fits, so the count is 1 and status becomes 0x77. Each pass builds a
  // new manager on the same name, so the pass ends by unlinking the socket file, or the next bind
  // would fail.
  for (const Case& c : {Case{ERROR_GEN_FAILURE, 0}, Case{ERROR_MORE_DATA, 1}}) {
    SCOPED_TRACE(c.error);
    FakeManager manager("NvtRs232D", [&](const Request&) {
      return Answer{0, c.error, {0x77}, std::nullopt};
    });
    HANDLE device = open_device("\\\\.\\NvtRs232D");
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    uint8_t dev = 0;
    uint8_t status = 0x55;
    DWORD returned = 7;
    EXPECT_FALSE(DeviceIoControl(device, 0x00220010, &dev, 1, &status, 1, &returned, nullptr));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(returned, c.expected_count);
    EXPECT_EQ(status, c.expected_count == 0 ? 0x55 : 0x77);
    CloseHandle(device);
    ::unlink(device_socket("NvtRs232D").c_str());
  }
}

TEST_F(DeviceIoTest, BadRequestsAreRefusedWithoutSending) {
  FakeManager manager("NvtUsbMgr", echo);
  HANDLE device = open_device("\\\\.\\NvtUsbMgr");
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  std::vector<uint8_t> big(wire::kMaxPayload + 1);
  DWORD returned = 5;
  struct Case {
    const char* what;
    DWORD in_size;
    DWORD out_size;
    OVERLAPPED* overlapped;
    DWORD error;
  };
  // Points into big only so that the pointer is not null.
  OVERLAPPED* some_overlapped = reinterpret_cast<OVERLAPPED*>(big.data());
  const Case cases[] = {
      {"input too large", wire::kMaxPayload + 1, 0, nullptr, ERROR_INVALID_PARAMETER},
      {"output too large", 1, wire::kMaxPayload + 1, nullptr, ERROR_INVALID_PARAMETER},
      {"overlapped", 1, 1, some_overlapped, ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every refusal sets returned to 0 and sends nothing, which requests() == 1 confirms after the
    // request that succeeds.
    EXPECT_FALSE(DeviceIoControl(device, 0x00220034, big.data(), c.in_size, big.data(), c.out_size,
                                 &returned, c.overlapped));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(returned, 0u);
  }
  // The largest allowed request goes through, and it is the only one sent.
  std::vector<uint8_t> out(wire::kMaxPayload);
  // kMaxPayload both ways is the largest size accepted; echo returns all of it.
  ASSERT_TRUE(DeviceIoControl(device, 0x00220034, big.data(), wire::kMaxPayload, out.data(),
                              wire::kMaxPayload, &returned, nullptr));
  EXPECT_EQ(returned, wire::kMaxPayload);
  EXPECT_EQ(manager.requests(), 1);

  CloseHandle(device);
  // Once closed, the handle is refused by DeviceIoControl and by a second CloseHandle alike.
  EXPECT_FALSE(DeviceIoControl(device, 0x00220034, big.data(), 1, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(device));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(DeviceIoTest, MalformedAnswerWritesNothing) {
  FakeManager manager("NvtUsbMgr", [](const Request&) {
    return Answer{1, 0, {1, 2, 3, 4, 5, 6, 7, 8}, std::nullopt};  // more than asked for
  });
  HANDLE device = open_device("\\\\.\\NvtUsbMgr");
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  uint8_t output[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  uint8_t dev = 0;
  DWORD returned = 0;
  // Eight answer bytes against a four-byte output give ERROR_IO_DEVICE, a count of 0 and an
  // untouched output.
  EXPECT_FALSE(DeviceIoControl(device, 0x00220038, &dev, 1, output, sizeof output, &returned,
                               nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_DEVICE));
  EXPECT_EQ(returned, 0u);
  for (uint8_t byte : output) EXPECT_EQ(byte, 0xAA);
  CloseHandle(device);
}

TEST_F(DeviceIoTest, ManagerGoneIsABrokenPipe) {
  // The manager answers once and then shuts the connection.
  FakeManager manager("NvtRs232D", echo, /*hang_up_after=*/1);
  HANDLE device = open_device("\\\\.\\NvtRs232D");
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  uint8_t dev = 3;
  uint8_t output = 0;
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(device, 0x0022001C, &dev, 1, &output, 1, &returned, nullptr));
  EXPECT_EQ(output, 3);
  // The manager hung up: no SIGPIPE, a clear error, every time.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_FALSE(DeviceIoControl(device, 0x0022001C, &dev, 1, &output, 1, &returned, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    EXPECT_EQ(returned, 0u);
  }
  EXPECT_TRUE(CloseHandle(device));
}

TEST_F(DeviceIoTest, OnlyServedControlDevicesOpen) {
  struct Case {
    const char* name;
    DWORD error;
  };
  // A name that climbs out with ".." is not found, and a plain file path that is not a device name
  // is refused with ERROR_NOT_SUPPORTED.
  const Case cases[] = {
      {"\\\\.\\NvtUsbMgr", ERROR_FILE_NOT_FOUND},  // no manager serves it
      {"\\\\.\\", ERROR_FILE_NOT_FOUND},
      {"\\\\.\\..\\registry.db", ERROR_FILE_NOT_FOUND},
      {"C:\\WINDOWS\\inf\\oem0.inf", ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(open_device(c.name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // A socket file nobody listens on is refused the same way.
  {
    // Its destructor closes the listener, but closing a Unix socket does not remove its file, so
    // the open below finds a socket file with nothing listening.
    FakeManager manager("NvtUsbMgr", echo);
  }
  EXPECT_EQ(open_device("\\\\.\\NvtUsbMgr"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(DeviceIoTest, ThreadsSharingAHandleGetTheirOwnAnswers) {
  FakeManager manager("NvtUsbMgr", echo);
  HANDLE device = open_device("\\\\.\\NvtUsbMgr");
  // The second handle only has to differ from the first; both threads share device.
  HANDLE second = open_device("\\\\.\\NvtUsbMgr");
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  ASSERT_NE(second, device);
  std::atomic<int> mismatches{0};
  // Each thread sends its tag and its counter and expects the same three bytes back, so an answer
  // delivered to the wrong thread shows up as a mismatch.
  auto worker = [&](uint8_t tag) {
    for (int n = 0; n < 300; ++n) {
      const uint8_t input[] = {tag, static_cast<uint8_t>(n), tag};
      uint8_t output[3] = {};
      DWORD returned = 0;
      if (!DeviceIoControl(device, 0x00220034, const_cast<uint8_t*>(input), sizeof input, output,
                           sizeof output, &returned, nullptr) ||
          returned != 3 || std::memcmp(input, output, 3) != 0) {
        ++mismatches;
      }
    }
  };
  std::thread a(worker, uint8_t{1});
  std::thread b(worker, uint8_t{2});
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
  CloseHandle(device);
  CloseHandle(second);
}

TEST_F(DeviceIoTest, LongRootPathsStillReachTheSocket) {
  // sockaddr_un holds about 108 bytes; machine roots can be longer.
  const std::filesystem::path deep = root_.path() / std::string(120, 'd');
  std::filesystem::create_directories(deep / "run" / "dev");
  set_machine_root(deep);
  const std::string path = device_socket("NvtUsbMgr").native();
  ASSERT_GT(path.size(), sizeof(sockaddr_un::sun_path));

  // Served through the folder's descriptor, as the client reaches it.
  const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  // device_socket("") names the socket folder itself, opened with O_PATH just to be reached
  // through /proc.
  const int folder = ::open(device_socket("").c_str(), O_PATH | O_DIRECTORY);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // /proc/self/fd/<n>/NvtUsbMgr is short enough to bind and resolves through the open folder to
  // the long path.
  const std::string short_path = "/proc/self/fd/" + std::to_string(folder) + "/NvtUsbMgr";
  std::memcpy(address.sun_path, short_path.c_str(), short_path.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  // A successful open shows the client also reaches a socket whose full path exceeds sun_path.
  HANDLE device = open_device("\\\\.\\NvtUsbMgr");
  EXPECT_NE(device, INVALID_HANDLE_VALUE);
  CloseHandle(device);
  ::close(listener);
  ::close(folder);
}

}  // namespace
}  // namespace kelc::test
