/*
 * Splits command-line words into positional arguments, flags and valued options, checked against
 * the caller's option list plus a --root option every command accepts. Any bad word throws
 * UsageError. root() then resolves the folder and installs it as the machine root, and
 * parse_number checks a numeric word against a range.
 */
#include "arguments.h"

#include "command.h"
#include "kelc/host.h"

#include <charconv>

namespace kelc::cli {

Arguments::Arguments(std::span<const std::string> args, std::initializer_list<OptionSpec> options,
                     size_t min_positional, size_t max_positional) {
  // --root is matched before the caller's list, so a caller entry with that name is never reached.
  auto find = [&](std::string_view name) -> const OptionSpec* {
    if (name == "--root") {
      static constexpr OptionSpec root{"--root", true};
      return &root;
    }
    for (const auto& o : options)
      if (o.name == name) return &o;
    return nullptr;
  };
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A word with a single dash, or any word after "--", counts as positional.
    if (options_done || !arg.starts_with("--")) {
      positional_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    const auto equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const OptionSpec* spec = find(name);
    if (!spec) throw UsageError("unknown option " + name);
    if (!spec->takes_value) {
      if (equals != std::string::npos) throw UsageError(name + " takes no value");
      flags_.insert(name);
    } else if (equals != std::string::npos) {
      // A repeated valued option keeps its last value; a repeated flag is stored once.
      values_[name] = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next word is taken as the value even if it starts with "--".
      values_[name] = args[++i];
    } else {
      throw UsageError(name + " needs a value");
    }
  }
  if (positional_.size() < min_positional) throw UsageError("missing arguments");
  if (positional_.size() > max_positional) throw UsageError("unexpected argument \"" + positional_[max_positional] + "\"");
}

std::optional<std::string> Arguments::value(std::string_view name) const {
  const auto it = values_.find(std::string(name));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::filesystem::path Arguments::root() const {
  const auto given = value("--root");
  if (given && given->empty()) throw UsageError("--root needs a folder");
  // A relative --root is made absolute against the current directory.
  std::filesystem::path root = given ? std::filesystem::absolute(*given) : kelc::machine_root();
  kelc::set_machine_root(root);
  return root;
}

long parse_number(std::string_view text, std::string_view what, long low, long high) {
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Leading spaces, a plus sign or trailing text fail: "12x" stops before the x and is rejected,
  // and a number too large for long sets ec.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value < low || value > high)
    throw UsageError(std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not \"" + std::string(text) + "\"");
  return value;
}

}  // namespace kelc::cli
