// kelc backup: a controller's parameter words and touch settings into the
// suite's 52-line backup file.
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

// Reads the touch settings, then words 1 to kBackupWords, copies the words into the backup
// contents, formats them and replaces FILE; replace_file is the only write, so any throw before it
// leaves FILE as it was.
int run(std::span<const std::string> args) {
  // Exactly two positionals, CONTROLLER then FILE; --json is a flag and takes no value.
  const Arguments arguments(args, {{"--json"}}, 2, 2);
  // Called only for its effect: it points this process at the given or machine root before the
  // controller is opened.
  arguments.root();
  const std::filesystem::path file = arguments.positional()[1];
  const ControllerSession session(arguments.positional()[0]);
  const std::uint64_t start = kelc::now_ms();

  outside::BackupContents contents;
  // The settings first: holding touch reports back would show as reporting off.
  contents.settings = outside::read_touch_settings(session.handle());
  // Zero-filled and indexed by word number: words land at 1 to kBackupWords, and slot 0 is not
  // read here.
  romsmith::EepromImage image{};
  {
    // The enclosing block ends the QuietController and the progress bar as soon as the last word
    // is read, before formatting and writing.
    const QuietController quiet(session.handle());
    ProgressBar progress("backing up " + session.name(), outside::kBackupWords);
    // Every word must be read: a backup with holes would write zeros back.
    read_words(session.handle(), image, 1, outside::kBackupWords, progress);
  }
  // Word k goes to words[k-1] as a high, low pair: word 1 to index 0, word kBackupWords to the
  // last index.
  for (int k = 1; k <= outside::kBackupWords; ++k)
    contents.words[static_cast<std::size_t>(k - 1)] = {image[static_cast<std::size_t>(k)].high,
                                                       image[static_cast<std::size_t>(k)].low};
  const std::string text = outside::format_backup(contents);
  std::string error;
  if (!kelc::files::replace_file(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, error))
    throw std::runtime_error(error);
  const std::uint64_t elapsed = kelc::now_ms() - start;
  // The checksum is computed from contents, the same data just formatted into FILE.
  if (arguments.flag("--json"))
    std::printf("%s\n", nlohmann::json{{"controller", session.name()},
                                       {"file", file.string()},
                                       {"words", outside::kBackupWords},
                                       {"checksum", outside::backup_checksum(contents)},
                                       {"elapsed_ms", elapsed}}
                            .dump()
                            .c_str());
  else
    std::printf("backed up %s into %s in %llu ms\n", session.name().c_str(), file.string().c_str(),
                static_cast<unsigned long long>(elapsed));
  return kExitOk;
}

}  // namespace

const Command backup_command{
    "backup", "a controller's parameters into a backup file",
    "usage: kelc backup CONTROLLER FILE [--json] [--root DIR]\n"
    "\n"
    "Writes FILE in the suite's 52-line parameter backup format: the\n"
    "controller's EEPROM words 1..35 and its touch settings (report mode,\n"
    "sounds, right click, double click, rotation, buzzer). Every word must\n"
    "answer, or no file is written (exit 1). FILE is replaced whole.\n"
    "--json prints {\"controller\", \"file\", \"words\", \"checksum\", \"elapsed_ms\"}.\n",
    run};

}  // namespace kelc::cli
