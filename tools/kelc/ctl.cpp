// kelc ctl: read and change a controller's settings through the Touch API
// library, as the configuration utility does.
#include "arguments.h"
#include "command.h"
#include "controller_session.h"
#include "controller_settings.h"
#include "nearest_word.h"

#include <array>
#include <cstdio>

namespace kelc::cli {

namespace {

// One compact JSON object per line on stdout.
void print_json(const nlohmann::json& j) { std::printf("%s\n", j.dump().c_str()); }

// Reads every setting in table order, carrying on past failures; an unanswered one shows as null
// or "(no answer)" and makes the exit status 1.
int list_settings(const ControllerSession& session, bool json) {
  nlohmann::json values = nlohmann::json::object();
  bool all_read = true;
  for (const Setting& s : controller_settings()) {
    const auto value = s.get(session.handle());
    all_read = all_read && value.has_value();
    if (json) {
      values[std::string(s.name)] = value ? s.json(*value) : nlohmann::json();
    } else {
      const std::string text = value ? s.text(*value) : "(no answer)";
      // The name is padded to 20 columns; the unit and its space are added only when there is both
      // a value and a unit, e.g. rotation then 180 degrees.
      std::printf("%-20.*s %s%s%.*s\n", static_cast<int>(s.name.size()), s.name.data(), text.c_str(),
                  value && !s.unit.empty() ? " " : "", value ? static_cast<int>(s.unit.size()) : 0, s.unit.data());
    }
  }
  if (json) print_json({{"controller", session.name()}, {"settings", values}});
  if (!all_read) std::fprintf(stderr, "kelc ctl: %s left some settings unanswered\n", session.name().c_str());
  return all_read ? kExitOk : kExitFailure;
}

// A setting with no answer fails the command (exit 1) rather than printing an empty line.
int read_setting(const ControllerSession& session, const Setting& s, bool json) {
  const auto value = s.get(session.handle());
  if (!value) throw std::runtime_error(session.name() + " did not answer for " + std::string(s.name));
  if (json)
    print_json({{"controller", session.name()}, {"setting", s.name}, {"value", s.json(*value)}});
  else
    std::printf("%s\n", s.text(*value).c_str());
  return kExitOk;
}

// Sends the value and reads it back whatever the library said; success needs both an accepted call
// and a read-back equal to wanted, and the read-back value is what gets printed.
int change_setting(const ControllerSession& session, const Setting& s, int wanted, bool json) {
  const bool accepted = s.set(session.handle(), wanted);
  const auto now = s.get(session.handle());
  // An empty read-back also differs from wanted, since an empty optional never equals an int.
  if (!accepted || now != wanted)
    throw std::runtime_error(session.name() + " did not take " + std::string(s.name) + " " + s.text(wanted) + " (" +
                             (accepted ? "" : "the library refused it; ") + "it reads back " +
                             (now ? s.text(*now) : "nothing") + ")");
  if (json)
    print_json({{"controller", session.name()}, {"setting", s.name}, {"value", s.json(*now)}});
  else
    std::printf("%.*s %s\n", static_cast<int>(s.name.size()), s.name.data(), s.text(*now).c_str());
  return kExitOk;
}

int run(std::span<const std::string> args) {
  // One positional lists, three get, four set: CONTROLLER [get|set SETTING [VALUE]].
  const Arguments arguments(args, {{"--json"}}, 1, 4);
  // Called for its effect, pointing this process at the root before the library is used.
  arguments.root();
  const auto& words = arguments.positional();
  const bool json = arguments.flag("--json");
  // Everything the user wrote is checked before the controller is reached.
  const Setting* setting = nullptr;
  int wanted = 0;
  // Action, setting name, extra words and value are checked in that order, each failing with exit
  // 2 before any library call.
  if (words.size() > 1) {
    static constexpr std::array<std::string_view, 2> kActions{"get", "set"};
    const std::string& action = words[1];
    if (action != "get" && action != "set")
      throw UsageError("unknown action \"" + action + "\"; did you mean " + nearest_word(action, kActions) + "?");
    if (words.size() < 3) throw UsageError(action + " needs a SETTING");
    setting = &find_setting(words[2]);
    if (action == "get" && words.size() > 3) throw UsageError("get takes no value");
    if (action == "set") {
      if (words.size() < 4) throw UsageError("set " + words[2] + " needs a value: " + setting->range_text());
      wanted = setting->parse(words[3]);
    }
  }
  // The library is first consulted here; an unlisted controller still ends as UsageError.
  const ControllerSession session(words[0]);
  if (!setting) return list_settings(session, json);
  // setting is set only when words[1] was get or set, so reaching the last line means set.
  if (words[1] == "get") return read_setting(session, *setting, json);
  return change_setting(session, *setting, wanted, json);
}

// Each setting gets two help lines: its name and summary, then its range_text indented under the
// summary.
std::string usage_text() {
  std::string text =
      "usage: kelc ctl CONTROLLER [--json] [--root DIR]\n"
      "       kelc ctl CONTROLLER get SETTING [--json] [--root DIR]\n"
      "       kelc ctl CONTROLLER set SETTING VALUE [--json] [--root DIR]\n"
      "\n"
      "Lists, reads or changes a controller's settings through the Touch API\n"
      "library. A value is checked before anything is sent; set reads the\n"
      "setting back and fails (exit 1) unless the controller took it.\n"
      "Settings marked \"all controllers\" are the managers' and reach every one.\n"
      "\nsettings:\n";
  for (const Setting& s : controller_settings()) {
    // snprintf cuts a longer pair of lines to fit the 200 bytes.
    char line[200];
    std::snprintf(line, sizeof line, "  %-20.*s %.*s\n  %-20s   %s\n", static_cast<int>(s.name.size()), s.name.data(),
                  static_cast<int>(s.summary.size()), s.summary.data(), "", s.range_text().c_str());
    text += line;
  }
  text += "\n--json prints one object: {\"controller\", \"settings\": {NAME: VALUE}} for the\n"
          "list, {\"controller\", \"setting\", \"value\"} for get and set; switches are\n"
          "true/false, numbers in the units above, names as strings, an unanswered\n"
          "setting null.\n";
  return text;
}

// Defined before ctl_command, so it is built first; ctl_command's usage view points into it for
// the program's life.
const std::string ctl_usage = usage_text();

}  // namespace

const Command ctl_command{"ctl", "read and change a controller's settings", ctl_usage, run};

}  // namespace kelc::cli
