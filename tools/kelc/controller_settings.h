// Every setting the Touch API library offers for a controller, in the user's
// units: the library's value, how a user writes it, its range, and the
// export pair that reads and changes it.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelc::cli {

struct NamedValue {
  std::string_view name;
  int value;
};

struct Setting {
  std::string_view name;     // "rotation"
  std::string_view summary;  // one line for the help
  // Numbers: the library's value times scale is what the user writes, in
  // unit; the library takes low..high. Names: the user writes one of them.
  int low = 0;
  int high = 0;
  int scale = 1;
  std::string_view unit{};
  std::span<const NamedValue> names{};
  // The library's value; nothing when the controller or manager did not answer.
  std::optional<int> (*get)(int handle) = nullptr;
  // The export's own verdict; the caller reads back as well.
  bool (*set)(int handle, int value) = nullptr;

  // The library's value for what the user wrote; UsageError naming the valid
  // values otherwise.
  int parse(std::string_view text) const;
  std::string text(int value) const;        // as the user writes it
  nlohmann::json json(int value) const;     // a number, a name or true/false
  std::string range_text() const;           // "0 to 270 degrees in steps of 90"
};

std::span<const Setting> controller_settings();

// UsageError naming the settings (the nearest one first) for an unknown name.
const Setting& find_setting(std::string_view name);

}  // namespace kelc::cli
