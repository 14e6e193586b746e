// The machine's display layout, kept in the registry so every process (and
// the kelc tool) sees the same desktop.
#include <kelc/host.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <mutex>

#include "machine_db.h"
#include "registry_store.h"
#include "text.h"

namespace kelc {

namespace {

using detail::DbSession;
using detail::KeyId;
using detail::ReadTransaction;
using detail::RegistryStore;
using detail::WriteTransaction;

constexpr std::string_view kLayoutKey = "SYSTEM\\KelcHost\\Displays";
constexpr std::string_view kValuePrefix = "DISPLAY";
// Matches the "at most 16" message in normalize and the 1..16 range accepted by display_number.
constexpr size_t kMaxDisplays = 16;

// The fallback desktop: one 1920 x 1080 display, marked primary and placed at the origin.
std::vector<DisplayRect> default_layout() { return {DisplayRect{0, 0, 1920, 1080, true}}; }

// Strips spaces only; tabs stay and then make the number parse fail.
std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::optional<int32_t> parse_int(std::string_view text) {
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "12x", "" and values beyond int32 all fail. from_chars
  // accepts a leading minus but not a plus sign.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "DISPLAY<n>" -> n (1..16).
std::optional<size_t> display_number(std::string_view name) {
  // "DISPLAY" alone is too short to carry a number. The prefix compares case-insensitively, so
  // "display3" gives 3, while "DISPLAY0" and "DISPLAY17" fall outside the range.
  if (name.size() <= kValuePrefix.size() ||
      !detail::iequals(name.substr(0, kValuePrefix.size()), kValuePrefix)) {
    return std::nullopt;
  }
  auto number = parse_int(name.substr(kValuePrefix.size()));
  if (!number || *number < 1 || static_cast<size_t>(*number) > kMaxDisplays) return std::nullopt;
  return static_cast<size_t>(*number);
}

std::string_view value_text(const std::vector<uint8_t>& data) {
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return text;
}

bool overlap(const DisplayRect& a, const DisplayRect& b) {
  // Edges are computed in 64 bits so that left plus width cannot overflow int32.
  const int64_t a_right = int64_t{a.left} + a.width;
  const int64_t a_bottom = int64_t{a.top} + a.height;
  const int64_t b_right = int64_t{b.left} + b.width;
  const int64_t b_bottom = int64_t{b.top} + b.height;
  // Rectangles are half-open, so displays that only touch do not overlap: {0,0,1920,1080} and
  // {1920,0,1920,1080} fail the test b.left < a_right, because 1920 < 1920 is false.
  return a.left < b_right && b.left < a_right && a.top < b_bottom && b.top < a_bottom;
}

// Checks the rules and settles which display is primary. Empty text: valid.
std::string normalize(std::vector<DisplayRect>& displays) {
  if (displays.empty()) return "a layout needs at least one display";
  if (displays.size() > kMaxDisplays) return "a layout has at most 16 displays";
  // The right and bottom edges must still fit in int32, which is the bound the next checks apply.
  constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
  size_t marked = 0;
  for (size_t i = 0; i < displays.size(); ++i) {
    const DisplayRect& d = displays[i];
    const std::string which = "display " + std::to_string(i + 1);
    if (d.width <= 0 || d.height <= 0) return which + " needs a positive width and height";
    if (int64_t{d.left} + d.width > kLimit || int64_t{d.top} + d.height > kLimit) {
      return which + " reaches beyond the desktop's coordinates";
    }
    // Each display is compared only with earlier ones, so the message names the later display of
    // an overlapping pair.
    for (size_t j = 0; j < i; ++j) {
      if (overlap(displays[j], d)) {
        return which + " overlaps display " + std::to_string(j + 1);
      }
    }
    if (d.primary) ++marked;
  }
  if (marked > 1) return "only one display can be primary";
  // The primary display is the desktop's origin, as on Windows.
  if (marked == 0) {
    // Positive-size displays both at (0,0) would already have failed the overlap check, so at most
    // one display gets marked here.
    for (DisplayRect& d : displays) {
      if (d.left == 0 && d.top == 0) d.primary = true;
    }
  }
  // The first primary display decides. For a lone {1920,0,1920,1080} with no mark, nothing is at
  // the origin, so the loop finds no primary and the last message is returned.
  for (const DisplayRect& d : displays) {
    if (d.primary && (d.left != 0 || d.top != 0)) return "the primary display must be at (0,0)";
    if (d.primary) return {};
  }
  return "one display must be at (0,0): the primary display is the desktop's origin";
}

std::optional<std::vector<DisplayRect>> stored_layout() {
  DbSession session;
  if (!session.ok()) return std::nullopt;
  ReadTransaction transaction(session.db());
  RegistryStore store(session.db());
  auto path = detail::split_key_path(kLayoutKey);
  auto key = store.find_key(detail::kLocalMachineKey, *path);
  // A missing layout key is reported as an empty layout, which display_layout turns into the
  // default without a warning.
  if (!key) return std::vector<DisplayRect>{};
  std::vector<std::optional<DisplayRect>> slots(kMaxDisplays);
  size_t count = 0;
  for (const auto& value : store.values(*key)) {
    auto number = display_number(value.name);
    if (!number) continue;  // not a display entry
    // A display entry that is not REG_SZ, or whose text does not parse, makes the whole layout
    // unreadable.
    auto display = value.type == REG_SZ ? parse_display_rect(value_text(value.data))
                                        : std::nullopt;
    if (!display) return std::nullopt;
    slots[*number - 1] = display;
    // count tracks the highest number seen: DISPLAY1 and DISPLAY3 give count 3, and the empty slot
    // 2 then makes the layout unreadable.
    count = std::max(count, *number);
  }
  std::vector<DisplayRect> displays;
  for (size_t i = 0; i < count; ++i) {
    if (!slots[i]) return std::nullopt;  // numbers must run 1..n without a gap
    displays.push_back(*slots[i]);
  }
  return displays;
}

void report_damaged_layout_once(std::string_view why) {
  static std::once_flag reported;
  // call_once prints only the first reason in each process; later damaged reads stay silent.
  std::call_once(reported, [why] {
    std::fprintf(stderr, "kelc: the display layout in the registry is damaged (%.*s); "
                         "using one 1920 x 1080 display\n",
                 static_cast<int>(why.size()), why.data());
  });
}

}  // namespace

std::optional<DisplayRect> parse_display_rect(std::string_view text) {
  std::vector<std::string_view> fields;
  // Splits on every comma and trims each field, so "0, 0, 1920, 1080, Primary" yields five fields.
  // Empty text yields one field and is rejected.
  while (true) {
    const size_t cut = text.find(',');
    fields.push_back(trim(text.substr(0, cut)));
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  if (fields.size() != 4 && fields.size() != 5) return std::nullopt;
  DisplayRect display;
  int32_t* targets[] = {&display.left, &display.top, &display.width, &display.height};
  for (size_t i = 0; i < 4; ++i) {
    auto number = parse_int(fields[i]);
    if (!number) return std::nullopt;
    *targets[i] = *number;
  }
  if (fields.size() == 5) {
    // The optional fifth field must be "primary" in any letter case; any other word rejects the
    // whole entry.
    if (!detail::iequals(fields[4], "primary")) return std::nullopt;
    display.primary = true;
  }
  return display;
}

// Writes the form parse_display_rect reads back, for example "0,0,1920,1080,primary".
std::string display_rect_text(const DisplayRect& d) {
  std::string text = std::to_string(d.left) + "," + std::to_string(d.top) + "," +
                     std::to_string(d.width) + "," + std::to_string(d.height);
  if (d.primary) text += ",primary";
  return text;
}

namespace detail {
std::optional<std::vector<DisplayRect>> server_layout();
}

std::vector<DisplayRect> display_layout() {
  // On an X11 desktop the layout comes from the display server, not the registry, and falls back
  // to the default when that yields nothing.
  if (desktop_source() == DesktopSource::X11) return detail::server_layout().value_or(default_layout());
  std::optional<std::vector<DisplayRect>> stored;
  try {
    stored = stored_layout();
  } catch (const std::exception&) {
    // An exception from the registry is treated the same as an unreadable entry.
    stored.reset();
  }
  if (!stored) {
    report_damaged_layout_once("an entry cannot be read");
    return default_layout();
  }
  if (stored->empty()) return default_layout();
  // normalize may mark the display at (0,0) as primary in the returned layout, even though the
  // stored entries carry no mark.
  if (std::string why = normalize(*stored); !why.empty()) {
    report_damaged_layout_once(why);
    return default_layout();
  }
  return *stored;
}

bool set_display_layout(std::span<const DisplayRect> displays, std::string* error) {
  auto fail = [error](std::string why) {
    if (error != nullptr) *error = std::move(why);
    return false;
  };
  std::vector<DisplayRect> layout(displays.begin(), displays.end());
  // Validation runs on a copy before any session is opened, so a rejected layout leaves the stored
  // one untouched.
  if (std::string why = normalize(layout); !why.empty()) return fail(why);
  try {
    DbSession session;
    if (!session.ok()) return fail("the machine's registry cannot be opened");
    WriteTransaction transaction(session.db());
    if (!transaction.ok()) return fail("the machine's registry is busy");
    RegistryStore store(session.db());
    auto path = detail::split_key_path(kLayoutKey);
    bool created = false;
    auto key = store.create_key(detail::kLocalMachineKey, *path, created);
    if (!key) return fail("the display key cannot be created");
    // Every old DISPLAY<n> entry is removed first, so a shorter layout leaves no stale entries
    // behind; other values under the key stay.
    for (const auto& value : store.values(*key)) {
      if (display_number(value.name)) store.delete_value(*key, value.name);
    }
    // Writes the normalized layout, including an inferred primary mark, numbered from 1 without
    // gaps as stored_layout requires.
    for (size_t i = 0; i < layout.size(); ++i) {
      const std::string text = display_rect_text(layout[i]);
      std::vector<uint8_t> data(text.begin(), text.end());
      data.push_back(0);
      const std::string name = std::string(kValuePrefix) + std::to_string(i + 1);
      if (!store.set_value(*key, name, REG_SZ, data)) return fail("the layout cannot be written");
    }
    if (!transaction.commit()) return fail("the layout cannot be written");
  } catch (const std::exception& e) {
    return fail(std::string("the layout cannot be written: ") + e.what());
  }
  return true;
}

}  // namespace kelc
