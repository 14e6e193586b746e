// kelc machine up / status / down, run as a user runs them.
#include "scratch_root.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kelc::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Counts occurrences of part in text, overlapping ones included, because the search resumes one
// character after each match; for example, "aaa" holds "aa" twice.
size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Drives the whole lifecycle through the CLI in one scratch root: up, status, a refused second up,
// down, and status once it is down.
TEST(KelcMachine, BuiltInMachineComesUpAnswersAndGoesDownWithoutTrace) {
  ScratchRoot root;
  const auto up = root.kelc({"machine", "up"});
  ASSERT_EQ(up.exit_code, 0) << up.out << up.err;
  // The serial controller is backed by a pseudo-terminal registered as COM1, while the USB
  // controller is linked.
  EXPECT_THAT(up.out, ContainsRegex("RS232_DEVICE0 +rs232 serial COM1 \\(/dev/pts/[0-9]+\\)"));
  EXPECT_THAT(up.out, ContainsRegex("USB_DEVICE0 +usb +linked PID 1000"));
  // Both controllers must answer the model probe during up.
  EXPECT_EQ(count_of(up.out, "answered QXRB7200"), 2u) << up.out;
  // The pids are kept from before down, so that afterwards each process can be checked as really
  // ended, not just unrecorded.
  const auto pids = root.recorded_pids();
  EXPECT_EQ(pids.size(), 4u);  // emulator, two managers, companion

  const auto status = root.kelc({"machine", "status"});
  EXPECT_EQ(status.exit_code, 0) << status.err;
  EXPECT_THAT(status.out, HasSubstr("State: up"));
  EXPECT_EQ(count_of(status.out, " running"), 4u) << status.out;
  // While the machine is up, four sockets must report listening.
  EXPECT_EQ(count_of(status.out, "listening"), 4u) << status.out;

  const auto again = root.kelc({"machine", "up"});
  // A second up on a running root fails with exit code 1 instead of starting duplicates.
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_THAT(again.err, HasSubstr("already up"));

  const auto down = root.kelc({"machine", "down"});
  EXPECT_EQ(down.exit_code, 0) << down.err;
  EXPECT_EQ(count_of(down.out, "Stopped "), 4u) << down.out;
  for (int pid : pids) EXPECT_TRUE(process_gone(pid)) << "pid " << pid << " outlived machine down";
  EXPECT_THAT(root.recorded_pids(), IsEmpty());

  const auto after = root.kelc({"machine", "status"});
  // Status of a root that is down exits with 3, distinct from the 1 of a failed command.
  EXPECT_EQ(after.exit_code, 3);
  EXPECT_THAT(after.out, HasSubstr("State: down"));
  EXPECT_THAT(after.out, Not(HasSubstr("listening")));
  EXPECT_THAT(after.out, HasSubstr("COM1 (not registered)")) << "the emulator took its port away";
}

TEST(KelcMachine, DownOfAMachineThatIsNotUpSaysSo) {
  ScratchRoot root;
  // --root may also stand before the command.
  const auto down = run_program(program_path("kelc"), {"--root", root.path().string(), "machine", "down"});
  EXPECT_EQ(down.exit_code, 0) << down.err;
  // Down on a root where nothing runs still succeeds, printing a single line that names the root.
  EXPECT_EQ(down.out, "No machine runs at " + root.path().string() + ".\n");
}

// One malformed machine description: a case name, its JSON text, and a fragment the error message
// must contain.
struct BadDescription {
  const char* name;
  const char* json;
  const char* expected;  // part of the error
};
// Names the case in test listings.
void PrintTo(const BadDescription& c, std::ostream* os) { *os << c.name; }


// Each case writes its JSON to machine.json in a fresh scratch root and passes that path to
// machine up.
class KelcBadDescription : public ::testing::TestWithParam<BadDescription> {};

TEST_P(KelcBadDescription, IsRefusedWithAClearErrorAndNothingStarts) {
  ScratchRoot root;
  const fs::path file = root.write_file("machine.json", GetParam().json);
  const auto up = root.kelc({"machine", "up", file.string()});
  EXPECT_EQ(up.exit_code, 1);
  // The error starts with the command and the file path, so the user sees which file was refused.
  EXPECT_THAT(up.err, ::testing::StartsWith("kelc machine up: " + file.string() + ": "));
  EXPECT_THAT(up.err, HasSubstr(GetParam().expected));
  // The whole error must fit on one line, ending in a single newline.
  EXPECT_EQ(count_of(up.err, "\n"), 1u) << "one line: " << up.err;
  // Refusal happens before any process is started or recorded.
  EXPECT_THAT(root.recorded_pids(), IsEmpty());
}

// The cases cover JSON syntax, top-level shape, unknown names, device numbers beyond 0..9,
// duplicates, serial attach for USB, and numeric field types and ranges. SharedPort expects COM1
// to be named when RS232_DEVICE0 and RS232_DEVICE1 with com 1 both claim it.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, KelcBadDescription,
    ::testing::Values(
        BadDescription{"NotJson", R"({"controllers": [)", "not valid JSON"},
        BadDescription{"NotAnObject", R"([1, 2])", "must be a JSON object"},
        BadDescription{"BadName", R"({"controllers": [{"name": "SCSI_DEVICE0"}]})", "SCSI_DEVICE0"},
        BadDescription{"DeviceNumberTooLarge", R"({"controllers": [{"name": "USB_DEVICE10"}]})", "0..9"},
        BadDescription{"SerialUsb", R"({"controllers": [{"name": "USB_DEVICE0", "attach": "serial"}]})", "serial"},
        BadDescription{"Twice", R"({"controllers": [{"name": "USB_DEVICE0"}, {"name": "USB_DEVICE0"}]})", "twice"},
        BadDescription{"SharedPort",
                       R"({"controllers": [{"name": "RS232_DEVICE0"}, {"name": "RS232_DEVICE1", "com": 1}]})",
                       "COM1"},
        BadDescription{"ShortModel", R"({"controllers": [{"name": "USB_DEVICE0", "model": "ABC"}]})", "model"},
        BadDescription{"BaudTooLow", R"({"controllers": [{"name": "RS232_DEVICE0", "baud": 110}]})",
                       "field \"controllers[0].baud\" must lie in 300..921600"},
        BadDescription{"BaudAsText", R"({"controllers": [{"name": "USB_DEVICE0", "baud": "fast"}]})",
                       "field \"controllers[0].baud\" must be a whole number"},
        BadDescription{"AnswerTimeFraction", R"({"controllers": [{"name": "USB_DEVICE0", "answer_ms": 1.5}]})",
                       "field \"controllers[0].answer_ms\" must be a whole number"},
        BadDescription{"AnswerTimeTooLong", R"({"controllers": [{"name": "USB_DEVICE0", "answer_ms": 5000}]})",
                       "field \"controllers[0].answer_ms\" must lie in 0..1000"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A description path that cannot be read is named in the error, and nothing starts.
TEST(KelcMachine, MissingDescriptionFileIsNamed) {
  ScratchRoot root;
  const auto up = root.kelc({"machine", "up", "/nonexistent/machine.json"});
  EXPECT_EQ(up.exit_code, 1);
  EXPECT_THAT(up.err, HasSubstr("cannot read the machine description /nonexistent/machine.json"));
  EXPECT_THAT(root.recorded_pids(), IsEmpty());
}

}  // namespace
}  // namespace kelc::test
