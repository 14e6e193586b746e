// A stand-in Touch API library that answers the read-back getters with the
// values a test sets, including values the emulated driver never reports
// (a right-click time of 1202 ms, a rotation of 4), and a raw channel whose
// replies a test scripts byte for byte (lengths and frames no emulated
// controller sends). Every other export is missing, so those calls fail as
// with a library that lacks them.
// The library's own declarations keep the stand-in's signatures honest.
#include <kelapi/kelapi.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<std::string, int>& values() {
  static std::map<std::string, int> table;
  return table;
}

std::vector<int>& report_modes_set() {
  static std::vector<int> modes;
  return modes;
}

std::vector<int>& driver_version_lengths() {
  static std::vector<int> lengths;
  return lengths;
}

std::string& texts(const char* name) {
  static std::map<std::string, std::string> table;
  return table[name];
}

// Scripted replies: the first one whose command prefix starts a written
// command answers it and is used up; a standing reply answers every time.
struct ScriptedReply {
  std::string prefix;
  std::string bytes;
};

std::vector<ScriptedReply>& queued_replies() {
  static std::vector<ScriptedReply> replies;
  return replies;
}

std::vector<ScriptedReply>& standing_replies() {
  static std::vector<ScriptedReply> replies;
  return replies;
}

std::string& read_buffer() {
  static std::string pending;
  return pending;
}

std::vector<std::string>& written_commands() {
  static std::vector<std::string> commands;
  return commands;
}

int value(const char* name, int otherwise = 0) {
  const auto found = values().find(name);
  return found == values().end() ? otherwise : found->second;
}

int copy_text(const std::string& text, char* buffer, int length) {
  if (buffer == nullptr || static_cast<int>(text.size()) > length) return 0;
  std::memcpy(buffer, text.data(), text.size());
  return 1;
}

}  // namespace

extern "C" {

// ---- control of the stand-in ----
__attribute__((visibility("default"))) void readback_double_reset() {
  values().clear();
  queued_replies().clear();
  standing_replies().clear();
  read_buffer().clear();
  written_commands().clear();
  report_modes_set().clear();
  driver_version_lengths().clear();
  texts("api").clear();
  texts("driver").clear();
}
__attribute__((visibility("default"))) void readback_double_set(const char* name, int v) { values()[name] = v; }
__attribute__((visibility("default"))) void readback_double_set_text(const char* name, const char* text) {
  texts(name) = text;
}
__attribute__((visibility("default"))) int readback_double_report_modes(int* modes, int capacity) {
  const std::vector<int>& set = report_modes_set();
  for (int i = 0; i < capacity && i < static_cast<int>(set.size()); ++i) modes[i] = set[static_cast<std::size_t>(i)];
  return static_cast<int>(set.size());
}
__attribute__((visibility("default"))) int readback_double_driver_version_lengths(int* lengths, int capacity) {
  const std::vector<int>& asked = driver_version_lengths();
  for (int i = 0; i < capacity && i < static_cast<int>(asked.size()); ++i)
    lengths[i] = asked[static_cast<std::size_t>(i)];
  return static_cast<int>(asked.size());
}

__attribute__((visibility("default"))) void readback_double_reply(const char* prefix, const char* bytes, int length) {
  queued_replies().push_back({prefix, std::string(bytes, static_cast<std::size_t>(length))});
}
__attribute__((visibility("default"))) void readback_double_standing_reply(const char* prefix, const char* bytes,
                                                                          int length) {
  standing_replies().push_back({prefix, std::string(bytes, static_cast<std::size_t>(length))});
}
// The commands written so far, each ended by a line feed; returns the length.
__attribute__((visibility("default"))) int readback_double_commands(char* out, int capacity) {
  std::string all;
  for (const std::string& command : written_commands()) all += command + "\n";
  const int length = static_cast<int>(all.size());
  if (out != nullptr && capacity > length) std::memcpy(out, all.c_str(), all.size() + 1);
  return length;
}

// ---- the raw channel ----
__attribute__((visibility("default"))) int WriteBuffer(int, const char* data, int length) {
  if (data == nullptr || length < 2) return 0;
  const std::string command(data + 1, static_cast<std::size_t>(length - 2));  // between 0x01 and 0x0D
  written_commands().push_back(command);
  auto answers = [&command](const ScriptedReply& reply) { return command.starts_with(reply.prefix); };
  auto& queued = queued_replies();
  if (const auto found = std::find_if(queued.begin(), queued.end(), answers); found != queued.end()) {
    read_buffer() += found->bytes;
    queued.erase(found);
  } else if (const auto standing = std::find_if(standing_replies().begin(), standing_replies().end(), answers);
             standing != standing_replies().end()) {
    read_buffer() += standing->bytes;
  }
  return 1;
}
// At most "read_chunk" bytes a read when that value is set, as a reply
// still on its way would come.
__attribute__((visibility("default"))) int ReadBuffer(int, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  std::size_t count = std::min(read_buffer().size(), static_cast<std::size_t>(size));
  if (const int chunk = value("read_chunk"); chunk > 0) count = std::min(count, static_cast<std::size_t>(chunk));
  std::memcpy(buffer, read_buffer().data(), count);
  read_buffer().erase(0, count);
  return static_cast<int>(count);
}
__attribute__((visibility("default"))) int FlushReadBuffer(int) {
  read_buffer().clear();
  return 1;
}

// ---- the exports readset, the backup and the panels call ----
__attribute__((visibility("default"))) int OpenController(const char*) { return value("OpenController", 200); }
__attribute__((visibility("default"))) BYTE GetDisplayNumber(int) {
  return static_cast<BYTE>(value("GetDisplayNumber"));
}
__attribute__((visibility("default"))) int CloseController(int) { return 1; }
__attribute__((visibility("default"))) BYTE GetReportMode(int) { return static_cast<BYTE>(value("GetReportMode", 1)); }
__attribute__((visibility("default"))) int SetReportMode(int, BYTE mode) {
  report_modes_set().push_back(mode);
  return 1;
}
__attribute__((visibility("default"))) int GetAPIVersion(int, char* buffer, int length) {
  return copy_text(texts("api"), buffer, length);
}
__attribute__((visibility("default"))) int GetDriverVersion(int, char* buffer, BYTE length) {
  driver_version_lengths().push_back(length);
  // Only the other driver file (asked with length 50) has a version here.
  return length == 50 ? copy_text(texts("driver"), buffer, length) : 0;
}
__attribute__((visibility("default"))) int Get_BuzzerFreq() { return value("Get_BuzzerFreq"); }
__attribute__((visibility("default"))) int Get_BuzzerDuration() { return value("Get_BuzzerDuration"); }
__attribute__((visibility("default"))) int Get_Manual_RightClick_Status() {
  return value("Get_Manual_RightClick_Status");
}
__attribute__((visibility("default"))) int Get_Sound_Type() { return value("Get_Sound_Type", 1); }
__attribute__((visibility("default"))) int GetRightClickTime(int) { return value("GetRightClickTime"); }
__attribute__((visibility("default"))) int GetRightClickEnabled(int) { return value("GetRightClickEnabled"); }
__attribute__((visibility("default"))) int GetDoubleClickSpeed(int) { return value("GetDoubleClickSpeed"); }
__attribute__((visibility("default"))) int GetDoubleClickArea(int) { return value("GetDoubleClickArea"); }
__attribute__((visibility("default"))) int GetReportStatus(int) { return value("GetReportStatus"); }
__attribute__((visibility("default"))) int GetDoubleClickEnabled(int) { return 1; }
__attribute__((visibility("default"))) int GetUpSoundStatus(int) { return value("GetUpSoundStatus"); }
__attribute__((visibility("default"))) int GetDownSoundStatus(int) { return value("GetDownSoundStatus"); }
__attribute__((visibility("default"))) BYTE GetRotation(int) { return static_cast<BYTE>(value("GetRotation")); }

}  // extern "C"
