// kelc restore: a backup file's parameter words and touch settings back
// into a controller.
#include "arguments.h"
#include "backup_file.h"
#include "command.h"
#include "controller_session.h"
#include "eeprom_transfer.h"
#include "progress_bar.h"
#include "touch_settings_io.h"
#include "whole_files.h"

#include <kelc/host.h>
#include <nlohmann/json.hpp>

#include <cstdio>

namespace kelc::cli {

namespace {

// A backup file is a few hundred bytes; more is not one.
constexpr std::size_t kLargestBackup = 64 * 1024;

// Reads at most one byte beyond the limit, so an oversized file is noticed without reading it
// whole: 65537 bytes read means more than 64 KiB. An unreadable, oversized or unparsable file
// throws UsageError, before any controller is opened.
outside::BackupContents load_backup(const std::filesystem::path& file) {
  std::string error;
  const auto bytes = kelc::files::read_file_start(file, kLargestBackup + 1, error);
  if (!bytes) throw UsageError(error);
  if (bytes->size() > kLargestBackup) throw UsageError(file.string() + " is too large to be a backup file");
  const auto parsed = outside::parse_backup({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
  if (!parsed.contents) throw UsageError(file.string() + " is not a sound backup file: " + parsed.error);
  return *parsed.contents;
}

// Takes exactly two positionals, CONTROLLER and FILE. The file is checked first, then the words
// are written and read back, and then the touch settings are applied.
int run(std::span<const std::string> args) {
  const Arguments arguments(args, {{"--json"}}, 2, 2);
  arguments.root();
  const std::filesystem::path file = arguments.positional()[1];
  // A damaged file is refused before the controller is reached.
  const outside::BackupContents backup = load_backup(file);
  const ControllerSession session(arguments.positional()[0]);
  const std::uint64_t start = kelc::now_ms();

  // The image is indexed by EEPROM word number: backup.words[0] goes to image[1], and so on up to
  // word kBackupWords, while image[0] stays zero and is outside the range written.
  romsmith::EepromImage image{};
  for (int k = 1; k <= outside::kBackupWords; ++k)
    image[static_cast<std::size_t>(k)] = {backup.words[static_cast<std::size_t>(k - 1)].high,
                                          backup.words[static_cast<std::size_t>(k - 1)].low};
  std::vector<WordDifference> words;
  {
    // The scope ends QuietController once the word writes are done, before the touch settings are
    // applied.
    const QuietController quiet(session.handle());
    ProgressBar progress("restoring " + session.name(), outside::kBackupWords);
    words = write_words(session.handle(), image, 1, outside::kBackupWords, progress);
  }
  // Returns problem texts for the settings, which are listed after the word differences.
  const auto settings = outside::apply_touch_settings(session.handle(), backup.settings);
  const std::uint64_t elapsed = kelc::now_ms() - start;

  std::vector<std::string> problems;
  // Each word that read back differently becomes one line; a word with no read-back value shows
  // "nothing".
  for (const auto& d : words)
    problems.push_back("word " + std::to_string(d.word) + " reads back " +
                       (d.found ? word_text(*d.found) : "nothing") + " instead of " + word_text(d.wanted));
  problems.insert(problems.end(), settings.begin(), settings.end());
  if (arguments.flag("--json")) {
    std::printf("%s\n", nlohmann::json{{"controller", session.name()},
                                       {"file", file.string()},
                                       {"words", outside::kBackupWords},
                                       {"problems", problems},
                                       {"elapsed_ms", elapsed}}
                            .dump()
                            .c_str());
  } else {
    for (const auto& p : problems) std::printf("%s\n", p.c_str());
    std::printf("restored %s from %s in %llu ms%s\n", session.name().c_str(), file.string().c_str(),
                static_cast<unsigned long long>(elapsed), problems.empty() ? "" : ", not all of it came back");
  }
  // Any word or setting problem gives kExitFailure, even though the rest was written.
  return problems.empty() ? kExitOk : kExitFailure;
}

}  // namespace

const Command restore_command{
    "restore", "a backup file's parameters back into a controller",
    "usage: kelc restore CONTROLLER FILE [--json] [--root DIR]\n"
    "\n"
    "Puts a 52-line parameter backup back: EEPROM words 1..35, each read back\n"
    "after writing, then the touch settings through the Touch API library.\n"
    "A damaged file (wrong lines, a number out of range, a check sum that does\n"
    "not add up) is refused (exit 2) before anything is sent. Exit 1 and what\n"
    "did not come back when a word or setting reads back otherwise.\n"
    "--json prints {\"controller\", \"file\", \"words\", \"problems\": [TEXT],\n"
    "\"elapsed_ms\"}.\n",
    run};

}  // namespace kelc::cli
