/*
 * Converts between typed text and registry terms: parse_key_path splits "HIVE\sub\key" into a hive
 * handle, its long name and the subkey; type_name and type_from_name map REG_* names to type
 * codes; format_data and parse_data turn value bytes into display text and command-line text into
 * bytes. Hive and type names compare without regard to case. Bad user input throws UsageError, so
 * main answers with the usage exit status.
 */
#include "registry_path.h"

#include "arguments.h"
#include "command.h"

#include <array>
#include <charconv>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace kelc::cli {

namespace {

// ASCII case-insensitive comparison; each char is cast to unsigned char first, since toupper on a
// negative char is undefined.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

struct Hive {
  std::string_view short_name;
  std::string_view long_name;
  HKEY key;
};

// A function-local static rather than a constexpr array like kTypes, because the HKEY_* handles
// are pointer casts that cannot appear in a constant expression.
const std::array<Hive, 3>& hives() {
  static const std::array<Hive, 3> list{{
      {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
      {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
  }};
  return list;
}

struct TypeName {
  DWORD type;
  std::string_view name;
};
constexpr std::array<TypeName, 6> kTypes{{{REG_NONE, "REG_NONE"},
                                          {REG_SZ, "REG_SZ"},
                                          {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
                                          {REG_BINARY, "REG_BINARY"},
                                          {REG_DWORD, "REG_DWORD"},
                                          {REG_MULTI_SZ, "REG_MULTI_SZ"}}};

// Drops every trailing NUL; a REG_MULTI_SZ ends in two, e.g. "a\0b\0\0" becomes "a\0b".
std::string without_terminator(const std::vector<uint8_t>& data) {
  std::string text(data.begin(), data.end());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

}  // namespace

KeyPath parse_key_path(std::string_view text) {
  const auto slash = text.find('\\');
  // Without a backslash the whole text is the hive, the subkey stays empty and full() is just the
  // hive's long name.
  const std::string_view hive = text.substr(0, slash);
  for (const auto& h : hives()) {
    if (same_text(hive, h.short_name) || same_text(hive, h.long_name)) {
      // The long name is stored whatever form was typed: "hklm\Software\" gives HKEY_LOCAL_MACHINE
      // and subkey "Software".
      KeyPath path{h.key, std::string(h.long_name), ""};
      if (slash != std::string_view::npos) {
        std::string_view rest = text.substr(slash + 1);
        while (rest.ends_with('\\')) rest.remove_suffix(1);
        path.subkey = rest;
      }
      return path;
    }
  }
  throw UsageError("key \"" + std::string(text) + "\" must start with HKLM\\, HKCU\\ or HKCR\\");
}

std::string type_name(DWORD type) {
  for (const auto& t : kTypes)
    if (t.type == type) return std::string(t.name);
  // Types missing from kTypes are shown by number, e.g. 42 as "REG_TYPE_42".
  return "REG_TYPE_" + std::to_string(type);
}

// Both REG_NONE and an unknown name return 0, so *known is the only way to tell them apart.
DWORD type_from_name(std::string_view name, bool* known) {
  for (const auto& t : kTypes) {
    if (same_text(name, t.name)) {
      *known = true;
      return t.type;
    }
  }
  *known = false;
  return REG_NONE;
}

std::string format_data(DWORD type, const std::vector<uint8_t>& data) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return without_terminator(data);
    case REG_DWORD:
      if (data.size() == 4) {
        // The four bytes are read little-endian: 0A 00 00 00 gives 0xA.
        const uint32_t value = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                               static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", value);
        return text;
      }
      // REG_DWORD data that is not exactly 4 bytes long falls through to the hex dump below.
      break;
    case REG_MULTI_SZ: {
      std::string text = without_terminator(data);
      std::string out;
      for (char c : text) {
        // Embedded NULs become the two characters backslash and 0, the same separator that
        // parse_data accepts.
        if (c == '\0') out += "\\0";
        else out += c;
      }
      return out;
    }
    default:
      break;
  }
  // Used for REG_BINARY and every other type: two upper-case hex digits per byte, e.g. {0x0A,
  // 0x1B} gives "0A1B".
  std::string hex;
  for (uint8_t b : data) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", b);
    hex += text;
  }
  return hex;
}

std::vector<uint8_t> parse_data(DWORD type, std::string_view text) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      std::vector<uint8_t> bytes(text.begin(), text.end());
      // The terminating NUL is stored as part of the data, one byte per character.
      bytes.push_back(0);
      return bytes;
    }
    case REG_DWORD: {
      const bool hex = text.starts_with("0x") || text.starts_with("0X");
      const std::string_view digits = hex ? text.substr(2) : text;
      uint32_t value = 0;
      // from_chars into uint32_t rejects a sign and any value above 32 bits; "0x" on its own
      // leaves digits empty and is rejected by the check below.
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
      if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size())
        throw UsageError("REG_DWORD data must be a 32-bit number (decimal or 0x hex), not \"" + std::string(text) + "\"");
      return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
              static_cast<uint8_t>(value >> 24)};
    }
    case REG_MULTI_SZ: {
      // Strings separated by \0, as reg.exe takes them.
      std::vector<uint8_t> bytes;
      size_t start = 0;
      for (;;) {
        // Each part ends in a NUL and one more closes the list: "a\0b" becomes a,0,b,0,0, and
        // empty text becomes 0,0.
        const auto sep = text.find("\\0", start);
        const std::string_view part = text.substr(start, sep == std::string_view::npos ? text.npos : sep - start);
        bytes.insert(bytes.end(), part.begin(), part.end());
        bytes.push_back(0);
        if (sep == std::string_view::npos) break;
        start = sep + 2;
      }
      bytes.push_back(0);
      return bytes;
    }
    case REG_BINARY: {
      if (text.size() % 2 != 0) throw UsageError("REG_BINARY data must be pairs of hex digits");
      std::vector<uint8_t> bytes;
      for (size_t i = 0; i < text.size(); i += 2) {
        uint8_t byte = 0;
        // Each pair is parsed on its own; upper- and lower-case digits are both accepted, and any
        // other character in either position throws.
        const auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
        if (ec != std::errc{} || end != text.data() + i + 2)
          throw UsageError("REG_BINARY data must be pairs of hex digits, not \"" + std::string(text) + "\"");
        bytes.push_back(byte);
      }
      return bytes;
    }
    default:
      // REG_NONE and unlisted type codes end up here.
      throw UsageError("cannot set values of type " + type_name(type));
  }
}

}  // namespace kelc::cli
