/*
 * Drives a running manager from a test by two paths: ManagerClient opens the device with
 * CreateFileA and sends each request through DeviceIoControl, while RawConnection writes the
 * socket message format directly so tests can send malformed messages. ManagerClient maps each
 * Request to its code in the numbering chosen at construction, and call_code checks every answer
 * against a guard byte past the capacity. The raw-channel helpers write, read_length, read and
 * exchange put the device number first in each input, and exchange runs flush, write, clock
 * advance and read in that order. Free helpers build frames, little-endian words and request
 * messages, query a controller's control socket and read registry DWORDs.
 */
#include "manager_client.h"

#include "kelc/host.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace drivers_test {

namespace {

// A sequenced-packet socket keeps message boundaries, so each send is one message and each recv
// returns one whole message; socket or connect failure throws with errno's text.
int connect_seqpacket(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  // The fd check is folded into the connect condition so one error path closes any socket already
  // made.
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot connect to " + path.string() + ": " + std::strerror(errno));
  }
  return fd;
}

}  // namespace

// handle_ stays INVALID_HANDLE_VALUE when CreateFileA fails, which is what is_open reports.
ManagerClient::ManagerClient(const char* device, kelapi::Numbering numbering) : numbering_(numbering) {
  handle_ = CreateFileA(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
}

ManagerClient::~ManagerClient() {
  if (is_open()) CloseHandle(handle_);
}

// Throws logic_error naming the request when it has no code in this numbering, instead of sending
// some other code.
uint32_t ManagerClient::code(kelapi::Request request) const {
  const auto c = kelapi::code_of(request, numbering_);
  if (!c) throw std::logic_error(std::string(kelapi::info(request).name) + " has no code in this numbering");
  return *c;
}

Reply ManagerClient::call(kelapi::Request request, Bytes input, DWORD capacity) {
  return call_code(code(request), std::move(input), capacity);
}

Reply ManagerClient::call_code(uint32_t code, Bytes input, DWORD capacity) {
  // A guard byte past the capacity shows an answer never overruns it.
  Bytes out(capacity + 1, 0xEE);
  // Starts at all ones so a count the call never wrote cannot pass for a small valid one.
  DWORD returned = 0xFFFFFFFF;
  SetLastError(0);
  // An empty input is passed as a null pointer with length 0.
  const BOOL ok = DeviceIoControl(handle_, code, input.empty() ? nullptr : input.data(),
                                  static_cast<DWORD>(input.size()), out.data(), capacity, &returned, nullptr);
  Reply reply;
  reply.ok = ok != 0;
  // GetLastError is read only on failure, before any other call can overwrite it.
  reply.error = ok ? 0 : GetLastError();
  // The guard is checked even on failure, since a failed call must not write past the capacity
  // either.
  if (out[capacity] != 0xEE) throw std::runtime_error("the answer ran past the output buffer");
  // On success out shrinks to the bytes returned; on failure reply.out stays empty.
  if (ok) {
    if (returned > capacity) throw std::runtime_error("bytes returned above the capacity");
    out.resize(returned);
    reply.out = std::move(out);
  }
  return reply;
}

// The input is the device number followed by the frame's bytes, sent with the default output
// capacity of 0.
Reply ManagerClient::write(uint8_t dev, std::string_view frame) {
  Bytes input{dev};
  input.insert(input.end(), frame.begin(), frame.end());
  return call(kelapi::Request::Write, std::move(input));
}

// Failure or an answer other than 4 bytes gives 0xFFFFFFFF; otherwise bytes 0A 00 00 00 assemble
// little-endian to 10, and the top byte is cast before its shift of 24 so the result stays
// unsigned.
uint32_t ManagerClient::read_length(uint8_t dev) {
  const Reply r = call(kelapi::Request::ReadLength, {dev}, 4);
  if (!r.ok || r.out.size() != 4) return 0xFFFFFFFF;
  return r.out[0] | r.out[1] << 8 | r.out[2] << 16 | static_cast<uint32_t>(r.out[3]) << 24;
}

std::string ManagerClient::read(uint8_t dev, DWORD capacity) {
  const Reply r = call(kelapi::Request::Read, {dev}, capacity);
  // A failure comes back as marker text, so string expectations in tests show it.
  return r.ok ? std::string(r.out.begin(), r.out.end()) : std::string("<read failed>");
}

// FlushRead first drops replies left by earlier frames, so the read after the wait returns only
// this frame's answer, up to 255 bytes.
std::string ManagerClient::exchange(uint8_t dev, std::string_view text) {
  call(kelapi::Request::FlushRead, {dev});
  if (!write(dev, text).ok) return "<write failed>";
  kelc::advance_ms(kReplyWaitMs);  // the library's exchange wait
  return read(dev, 255);
}

// frame("UT") gives the four bytes 01 55 54 0D.
std::string frame(std::string_view command) { return "\x01" + std::string(command) + "\x0D"; }

// Least significant byte first: 1000 gives E8 03 00 00.
Bytes u32_bytes(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// fd_ comes straight from connect_seqpacket, so a failed connect throws from the constructor.
RawConnection::RawConnection(const std::filesystem::path& socket) : fd_(connect_seqpacket(socket)) {}

RawConnection::~RawConnection() { close(); }

void RawConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  // Resetting to -1 lets close run twice, as it does when the destructor follows an explicit
  // close.
  fd_ = -1;
}

bool RawConnection::send(std::span<const uint8_t> message) {
  // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of SIGPIPE; true means
  // the whole message went as one packet.
  return ::send(fd_, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
}

std::optional<std::pair<kelc::wire::AnswerHeader, Bytes>> RawConnection::receive() {
  // Room for the largest answer, a header plus kMaxPayload bytes.
  Bytes buffer(sizeof(kelc::wire::AnswerHeader) + kelc::wire::kMaxPayload);
  const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
  // A closed peer (0), an error (-1) or a packet shorter than a header all give nothing.
  if (n < static_cast<ssize_t>(sizeof(kelc::wire::AnswerHeader))) return std::nullopt;
  kelc::wire::AnswerHeader header{};
  std::memcpy(&header, buffer.data(), sizeof(header));
  return std::pair{header, Bytes(buffer.begin() + sizeof(header), buffer.begin() + n)};
}

Bytes request_message(uint32_t code, Bytes input, uint32_t out_capacity, uint32_t magic,
                      std::optional<uint32_t> in_length) {
  // Fields go in RequestHeader's order; the announced input length is the real one unless a test
  // passes a disagreeing count.
  kelc::wire::RequestHeader header{magic, code, out_capacity,
                                   in_length.value_or(static_cast<uint32_t>(input.size()))};
  Bytes message(sizeof(header));
  std::memcpy(message.data(), &header, sizeof(header));
  message.insert(message.end(), input.begin(), input.end());
  return message;
}

nlohmann::json control(const std::filesystem::path& root, std::string_view controller, const nlohmann::json& request) {
  // A new connection for each request, to run/emu/<controller>.ctl under the root, with the JSON
  // sent as one message.
  const int fd = connect_seqpacket(root / "run" / "emu" / (std::string(controller) + ".ctl"));
  const std::string text = request.dump();
  ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  std::string answer(64 * 1024, '\0');
  const ssize_t n = ::recv(fd, answer.data(), answer.size(), 0);
  ::close(fd);
  // A closed or failed read throws; an answer longer than the 64 KiB buffer is cut short by recv.
  if (n <= 0) throw std::runtime_error("no answer on the control socket of " + std::string(controller));
  answer.resize(static_cast<size_t>(n));
  return nlohmann::json::parse(answer);
}

std::optional<Bytes> report_mode_on(RawConnection& connection) {
  if (!connection.send(request_message(*kelapi::code_of(kelapi::Request::GetReportMode, kelapi::Numbering::Current),
                                       {0}, 1)))
    return std::nullopt;
  const auto answer = connection.receive();
  // A failed send, a closed connection or an answer with ok other than 1 all give nothing.
  if (!answer || answer->first.ok != 1) return std::nullopt;
  return answer->second;
}

std::optional<uint32_t> registry_dword(const std::string& key_path, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  uint32_t value = 0;
  DWORD size = sizeof(value);
  DWORD type = 0;
  const LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  // The key is closed before the status is checked, so it is released on every path after a
  // successful open.
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
  return value;
}

}  // namespace drivers_test
