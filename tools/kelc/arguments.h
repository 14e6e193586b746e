// The arguments of one subcommand: options (--name, --name VALUE,
// --name=VALUE) and positional words. Every subcommand takes --root DIR.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelc::cli {

struct OptionSpec {
  std::string_view name;  // with the dashes: "--count"
  bool takes_value = false;
};

class Arguments {
 public:
  // Throws UsageError for an unknown option, a missing option value or a
  // positional count outside [min_positional, max_positional].
  Arguments(std::span<const std::string> args, std::initializer_list<OptionSpec> options,
            size_t min_positional, size_t max_positional);

  const std::vector<std::string>& positional() const { return positional_; }
  bool flag(std::string_view name) const { return flags_.contains(std::string(name)); }
  std::optional<std::string> value(std::string_view name) const;

  // --root DIR, else the machine root of this process; this process is
  // pointed at it (registry, devices and logs are the root's).
  std::filesystem::path root() const;

 private:
  std::vector<std::string> positional_;
  std::set<std::string> flags_;
  std::map<std::string, std::string> values_;
};

// A whole number in [low, high]; UsageError naming what it is otherwise.
long parse_number(std::string_view text, std::string_view what, long low, long high);

}  // namespace kelc::cli
