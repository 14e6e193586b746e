// The INF reader through the SetupAPI functions a caller uses: open, then
// every line of every section the text names, every field by the size
// protocol and as a number.
#include <setupapi.h>
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"

namespace {

// Sections to visit: the three fixed names first, then the text between each "[" and the next "]",
// up to 64 names in all. Duplicates are kept and visited again.
std::vector<std::string> named_sections(std::string_view text) {
  std::vector<std::string> names{"Version", "Manufacturer", "Strings"};
  for (size_t at = text.find('['); at != std::string_view::npos && names.size() < 64; at = text.find('[', at + 1)) {
    const size_t close = text.find(']', at);
    // No later "[" can be closed either, so the search stops here.
    if (close == std::string_view::npos) break;
    names.emplace_back(text.substr(at + 1, close - at - 1));
  }
  return names;
}

void read_line(INFCONTEXT& line) {
  const DWORD count = SetupGetFieldCount(&line);
  // Index 0 is the key. The loop runs two indexes past the field count, so the calls also get
  // indexes that have no field.
  for (DWORD index = 0; index <= count + 1; ++index) {
    DWORD required = 0;
    // With a null buffer the call only reports the required size, which counts the terminating
    // null.
    if (SetupGetStringFieldA(&line, index, nullptr, 0, &required) && required > 0) {
      std::string text(required, '\0');
      if (!SetupGetStringFieldA(&line, index, text.data(), required, nullptr)) __builtin_trap();
      // A buffer of exactly the reported size must be filled and end in a null.
      if (text[required - 1] != '\0') __builtin_trap();
      char small[2];
      // A two-byte buffer is too small for most fields. The result is ignored; only the call
      // itself is exercised.
      SetupGetStringFieldA(&line, index, small, sizeof small, &required);
    }
    INT number = 0;
    SetupGetIntField(&line, index, &number);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = kelc::fuzz::write_input(kelc::fuzz::scratch_root() / "input.inf", {data, size});
  UINT error_line = 0;
  HINF inf = SetupOpenInfFileA(file.c_str(), nullptr, INF_STYLE_WIN4, &error_line);
  if (inf == INVALID_HANDLE_VALUE) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string& section : named_sections(text)) {
    INFCONTEXT line;
    if (!SetupFindFirstLineA(inf, section.c_str(), nullptr, &line)) continue;
    int lines = 0;
    // At most 256 lines per section, so one large section cannot make a run take too long.
    do read_line(line);
    while (++lines < 256 && SetupFindNextLine(&line, &line));
    // Also looks up a line keyed "key" in each section; the result is not used.
    SetupFindFirstLineA(inf, section.c_str(), "key", &line);
  }
  SetupCloseInfFile(inf);
  return 0;
}
