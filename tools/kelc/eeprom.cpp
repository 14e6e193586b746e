// kelc eeprom: a controller's 63 EEPROM words to and from the image files
// Romsmith reads and writes, on the fast road.
#include "arguments.h"
#include "command.h"
#include "controller_session.h"
#include "eeprom_transfer.h"
#include "image_file.h"
#include "nearest_word.h"
#include "progress_bar.h"

#include <kelc/host.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>

namespace kelc::cli {

namespace {

using romsmith::kFirstWord;
using romsmith::kLastWord;

// Implements kelc eeprom, which reads a controller's words kFirstWord..kLastWord into an image
// file, writes a file's words into the controller, or lists where the two differ. run checks the
// action and the file, opens a ControllerSession and hands it to read_to, write_from or diff_with.
// Those use read_controller or write_words, each under a QuietController. They pass their result
// to report, which prints either a JSON object or a line of text. Only write can end with
// kExitFailure.
nlohmann::json word_json(const std::optional<std::uint16_t>& value) {
  return value ? nlohmann::json(word_text(*value)) : nlohmann::json();
}

// The image starts zeroed, so any word outside kFirstWord..kLastWord stays zero. QuietController
// is built before the progress bar and outlives read_words, so reporting is held back for the
// whole read. When read_words throws because words never answered, the destructor still restores
// reporting.
romsmith::EepromImage read_controller(const ControllerSession& session) {
  romsmith::EepromImage image{};
  const QuietController quiet(session.handle());
  ProgressBar progress("reading " + session.name(), kLastWord);
  read_words(session.handle(), image, kFirstWord, kLastWord, progress);
  return image;
}

// The caller builds both the JSON summary and the text, and only the one that json selects is
// printed.
void report(bool json, nlohmann::json summary, const std::string& text) {
  if (json)
    std::printf("%s\n", summary.dump().c_str());
  else
    std::printf("%s\n", text.c_str());
}

int read_to(const ControllerSession& session, const std::filesystem::path& file, bool json) {
  // The name is checked before the controller is read, so a wrong extension fails before any word
  // is sent rather than after a full read.
  check_image_name(file);
  const std::uint64_t start = kelc::now_ms();
  const auto image = read_controller(session);
  // elapsed covers the read only, and saving the file is not timed.
  const std::uint64_t elapsed = kelc::now_ms() - start;
  save_image(file, image);
  report(json,
         {{"controller", session.name()}, {"file", file.string()}, {"words", kLastWord},
          {"checksum", romsmith::checksum_text(image)}, {"elapsed_ms", elapsed}},
         "read " + std::to_string(kLastWord) + " words of " + session.name() + " into " + file.string() +
             " in " + std::to_string(elapsed) + " ms (checksum " + romsmith::checksum_text(image) + ")");
  return kExitOk;
}

int write_from(const ControllerSession& session, const romsmith::EepromImage& image, const std::filesystem::path& file,
               bool json) {
  const std::uint64_t start = kelc::now_ms();
  std::vector<WordDifference> differences;
  {
    const QuietController quiet(session.handle());
    ProgressBar progress("writing " + session.name(), kLastWord);
    differences = write_words(session.handle(), image, kFirstWord, kLastWord, progress);
  }
  const std::uint64_t elapsed = kelc::now_ms() - start;
  nlohmann::json listed = nlohmann::json::array();
  std::string text;
  // A difference without a read-back value prints as "nothing" in the text and as null in JSON,
  // through word_json.
  for (const auto& d : differences) {
    listed.push_back({{"word", d.word}, {"written", word_text(d.wanted)}, {"read_back", word_json(d.found)}});
    text += "word " + std::to_string(d.word) + ": wrote " + word_text(d.wanted) + ", reads back " +
            (d.found ? word_text(*d.found) : "nothing") + "\n";
  }
  text += "wrote " + std::to_string(kLastWord) + " words of " + file.string() + " to " + session.name() + " in " +
          std::to_string(elapsed) + " ms; " +
          (differences.empty() ? "every word reads back as written"
                               : std::to_string(differences.size()) + (differences.size() == 1 ? " word differs" : " words differ"));
  report(json,
         {{"controller", session.name()}, {"file", file.string()}, {"words", kLastWord},
          {"differences", listed}, {"elapsed_ms", elapsed}},
         text);
  // One differing word is enough to fail. For example, 62 words reading back right and 1 not gives
  // "1 word differs" and kExitFailure.
  return differences.empty() ? kExitOk : kExitFailure;
}

int diff_with(const ControllerSession& session, const romsmith::EepromImage& file_image,
              const std::filesystem::path& file, bool json) {
  const auto image = read_controller(session);
  nlohmann::json listed = nlohmann::json::array();
  std::string text;
  // Only kFirstWord..kLastWord are compared, since read_controller leaves the other words zero.
  for (int word = kFirstWord; word <= kLastWord; ++word) {
    const auto on_controller = image[static_cast<std::size_t>(word)].value();
    const auto in_file = file_image[static_cast<std::size_t>(word)].value();
    if (on_controller == in_file) continue;
    listed.push_back({{"word", word}, {"controller", word_text(on_controller)}, {"file", word_text(in_file)}});
    text += "word " + std::to_string(word) + ": controller " + word_text(on_controller) + ", file " +
            word_text(in_file) + "\n";
  }
  text += listed.empty() ? "the controller holds " + file.string()
                         : std::to_string(listed.size()) + (listed.size() == 1 ? " word differs" : " words differ") +
                               " from " + file.string();
  report(json, {{"controller", session.name()}, {"file", file.string()}, {"differences", listed}}, text);
  // Differences are reported, not treated as failure, so diff always exits 0.
  return kExitOk;
}

int run(std::span<const std::string> args) {
  const Arguments arguments(args, {{"--json"}}, 3, 3);
  arguments.root();
  const auto& words = arguments.positional();
  // Arguments requires exactly three positional words, in the order CONTROLLER, ACTION, FILE.
  const std::string& action = words[1];
  const std::filesystem::path file = words[2];
  static constexpr std::array<std::string_view, 3> kActions{"read", "write", "diff"};
  // For an unknown action, the message suggests whichever of read, write or diff nearest_word
  // picks.
  if (action != "read" && action != "write" && action != "diff")
    throw UsageError("unknown action \"" + action + "\"; did you mean " + nearest_word(action, kActions) + "?");
  // A damaged image is refused before the controller is reached.
  std::optional<romsmith::EepromImage> file_image;
  // read only needs a valid name, because its file is written afterwards. write and diff load and
  // check the file here, before ControllerSession opens the controller.
  if (action == "read")
    check_image_name(file);
  else
    file_image = load_image(file);
  const ControllerSession session(words[0]);
  const bool json = arguments.flag("--json");
  if (action == "read") return read_to(session, file, json);
  if (action == "write") return write_from(session, *file_image, file, json);
  return diff_with(session, *file_image, file, json);
}

}  // namespace

const Command eeprom_command{
    "eeprom", "read, write or compare a controller's EEPROM image",
    "usage: kelc eeprom CONTROLLER read FILE [--json] [--root DIR]\n"
    "       kelc eeprom CONTROLLER write FILE [--json] [--root DIR]\n"
    "       kelc eeprom CONTROLLER diff FILE [--json] [--root DIR]\n"
    "\n"
    "The controller's EEPROM words 1..63 in the image files Romsmith reads\n"
    "and writes: FILE.bin (128 bytes, low byte first) or FILE.eep (64 lines of\n"
    "decimal high and low bytes). Each word travels as soon as the controller\n"
    "answered the one before; touch reporting is held back meanwhile.\n"
    "  read   the controller's words into FILE (replaced whole)\n"
    "  write  FILE's words into the controller, each read back; exit 1 and the\n"
    "         words that differ when one does not read back as written\n"
    "  diff   the words in which the controller and FILE differ (exit 0)\n"
    "A damaged FILE is refused (exit 2) before anything is sent.\n"
    "--json prints one object: {\"controller\", \"file\", \"words\", \"checksum\",\n"
    "\"elapsed_ms\"} for read; {\"controller\", \"file\", \"words\", \"differences\":\n"
    "[{\"word\", \"written\", \"read_back\"}], \"elapsed_ms\"} for write;\n"
    "{\"controller\", \"file\", \"differences\": [{\"word\", \"controller\", \"file\"}]}\n"
    "for diff. Words are four upper-case hexadecimal digits.\n",
    run};

}  // namespace kelc::cli
