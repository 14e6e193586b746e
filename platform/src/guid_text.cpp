/*
 * Converts GUIDs between their binary form and the braced, hyphenated 38-character text, and
 * compares them field by field. Formatting writes lower-case hex. Parsing first checks the length
 * and the fixed brace and hyphen positions, then reads each digit group through a local hex reader
 * that accepts either case.
 */
#include "guid_text.h"

#include <cstdio>
#include <cstring>

namespace kelc::detail {

namespace {

// Accumulates digits most significant first with no overflow check; callers pass at most eight
// digits, which fit in 32 bits. Any non-hex character, including a sign or a blank, gives nullopt.
std::optional<unsigned> hex_value(std::string_view digits) {
  unsigned value = 0;
  for (char c : digits) {
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

std::string guid_text(const GUID& guid) {
  // The 38 characters plus the terminator fit in 40.
  char text[40];
  std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

std::optional<GUID> parse_guid(std::string_view text) {
  // {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}
  if (text.size() != 38 || text.front() != '{' || text.back() != '}' || text[9] != '-' ||
      text[14] != '-' || text[19] != '-' || text[24] != '-') {
    return std::nullopt;
  }
  GUID guid{};
  const auto d1 = hex_value(text.substr(1, 8));
  const auto d2 = hex_value(text.substr(10, 4));
  const auto d3 = hex_value(text.substr(15, 4));
  if (!d1 || !d2 || !d3) return std::nullopt;
  guid.Data1 = *d1;
  guid.Data2 = static_cast<uint16_t>(*d2);
  guid.Data3 = static_cast<uint16_t>(*d3);
  // Data4's eight bytes are read as two-digit groups: two at 20 and 22, then six at 25 through 35,
  // stepping over the hyphen at 24.
  const size_t offsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (size_t i = 0; i < 8; ++i) {
    const auto byte = hex_value(text.substr(offsets[i], 2));
    if (!byte) return std::nullopt;
    guid.Data4[i] = static_cast<uint8_t>(*byte);
  }
  return guid;
}

bool same_guid(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

bool is_null_guid(const GUID& guid) { return same_guid(guid, GUID{}); }

}  // namespace kelc::detail
