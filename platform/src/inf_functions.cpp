// The INF functions: open INF files live in a process-wide handle table and
// a context names a section and line by index.
#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <setupapi.h>

#include "c_boundary.h"
#include "guid_text.h"
#include "handle_values.h"
#include "inf_loader.h"
#include "setup_classes.h"
#include "text.h"

namespace {

using kelc::detail::InfFile;
using kelc::detail::InfLine;
using kelc::detail::InfSection;

// Maps each open INF handle value to its parsed file. Values come from the counter in
// handle_values, so they are distinct from other handles this host hands out. Callers copy the
// shared_ptr under the lock and use the file after releasing it.
std::mutex inf_table_mutex;
std::map<uintptr_t, std::shared_ptr<const InfFile>>& inf_table() {
  static std::map<uintptr_t, std::shared_ptr<const InfFile>> table;
  return table;
}

std::shared_ptr<const InfFile> find_inf(const void* handle) {
  std::lock_guard lock(inf_table_mutex);
  auto it = inf_table().find(reinterpret_cast<uintptr_t>(handle));
  return it == inf_table().end() ? nullptr : it->second;
}

// The line a context points at, with its file kept alive.
struct ContextLine {
  std::shared_ptr<const InfFile> inf;
  const InfLine* line = nullptr;
};

// Checks the handle and both indexes against the file, so a context from a closed handle or out of
// range gives an empty result, not a dangling line; the returned shared_ptr keeps the file alive
// while the caller reads.
ContextLine line_of(const INFCONTEXT* context) {
  if (context == nullptr) return {};
  auto inf = find_inf(context->Inf);
  if (!inf || context->Section >= inf->sections().size()) return {};
  const InfSection& section = inf->sections()[context->Section];
  if (context->Line >= section.lines.size()) return {};
  return {inf, &section.lines[context->Line]};
}

bool key_matches(const InfLine& line, LPCSTR key) {
  // A null key matches every line. Otherwise the case-insensitive comparison uses the effective
  // key, so a keyless single-field line matches on its field.
  if (key == nullptr) return true;
  const auto line_key = line.effective_key();
  return line_key && kelc::detail::iequals(*line_key, key);
}

// Finds the first line at or after `from` in the context's section whose
// key matches; fills the output context.
BOOL find_from(const INFCONTEXT& start, UINT from, LPCSTR key, PINFCONTEXT out) {
  auto inf = find_inf(start.Inf);
  if (!inf || start.Section >= inf->sections().size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const InfSection& section = inf->sections()[start.Section];
  for (UINT index = from; index < section.lines.size(); ++index) {
    if (key_matches(section.lines[index], key)) {
      *out = start;
      // Only Line changes; the rest of the input context, Inf and CurrentInf included, was copied
      // just above.
      out->Line = index;
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
  }
  SetLastError(ERROR_LINE_NOT_FOUND);
  return FALSE;
}

// Copies text by the SetupAPI size protocol.
BOOL copy_text(std::string_view text, LPSTR buffer, DWORD size, PDWORD required) {
  // needed counts the terminator: "abc" needs 4, so a size of 3 fails with
  // ERROR_INSUFFICIENT_BUFFER after *required is set. A null buffer with size 0 is a size query
  // and succeeds.
  const auto needed = static_cast<DWORD>(text.size() + 1);
  if (required != nullptr) *required = needed;
  if (buffer == nullptr) {
    if (size != 0) {
      SetLastError(ERROR_INVALID_USER_BUFFER);
      return FALSE;
    }
    return TRUE;
  }
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // An absent field is an empty view with no data at all: nothing to copy.
  if (!text.empty()) std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return TRUE;
}

}  // namespace

extern "C" {

KELC_HOST_API HINF WINAPI SetupOpenInfFileA(LPCSTR FileName, LPCSTR InfClass, DWORD InfStyle,
                                            PUINT ErrorLine) {
  return kelc::detail::guarded<HINF>(INVALID_HANDLE_VALUE, [&]() -> HINF {
    // Cleared first so it reads 0 on every failure except a load error that names a line.
    if (ErrorLine != nullptr) *ErrorLine = 0;
    if (FileName == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
    auto loaded = kelc::detail::load_inf(FileName, InfStyle);
    if (auto* error = std::get_if<kelc::detail::InfLoadError>(&loaded)) {
      if (ErrorLine != nullptr) *ErrorLine = error->line;
      SetLastError(error->code);
      return INVALID_HANDLE_VALUE;
    }
    auto inf = std::get<std::shared_ptr<const InfFile>>(std::move(loaded));
    // With a class given, the file must declare the same [Version] Class, compared without regard
    // to case; a file with no Class fails too.
    if (InfClass != nullptr) {
      const auto inf_class = inf->value("Version", "Class");
      if (!inf_class || !kelc::detail::iequals(*inf_class, InfClass)) {
        SetLastError(ERROR_CLASS_MISMATCH);
        return INVALID_HANDLE_VALUE;
      }
    }
    const uintptr_t value = kelc::detail::next_handle_value();
    std::lock_guard lock(inf_table_mutex);
    inf_table().emplace(value, std::move(inf));
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HINF>(value);
  });
}

KELC_HOST_API void WINAPI SetupCloseInfFile(HINF InfHandle) {
  try {
    std::lock_guard lock(inf_table_mutex);
    // Erasing an unknown handle does nothing, and calls still holding the file's shared_ptr keep
    // it alive until they return. Locking can throw std::system_error, which is swallowed here.
    inf_table().erase(reinterpret_cast<uintptr_t>(InfHandle));
  } catch (...) {
    // Closing never fails its caller.
  }
}

KELC_HOST_API BOOL WINAPI SetupFindFirstLineA(HINF InfHandle, LPCSTR Section, LPCSTR Key,
                                              PINFCONTEXT Context) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    auto inf = find_inf(InfHandle);
    if (!inf) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (Section == nullptr || Context == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const size_t section = inf->section_index(Section);
    if (section == InfFile::npos) {
      SetLastError(ERROR_SECTION_NOT_FOUND);
      return FALSE;
    }
    const INFCONTEXT start{InfHandle, InfHandle, static_cast<UINT>(section), 0};
    return find_from(start, 0, Key, Context);
  });
}

KELC_HOST_API BOOL WINAPI SetupFindNextLine(PINFCONTEXT ContextIn, PINFCONTEXT ContextOut) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    if (ContextIn == nullptr || ContextOut == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const INFCONTEXT start = *ContextIn;
    // Searching from Line + 1 with a null key moves to the very next line, whatever its key.
    return find_from(start, start.Line + 1, nullptr, ContextOut);
  });
}

KELC_HOST_API BOOL WINAPI SetupFindNextMatchLineA(PINFCONTEXT ContextIn, LPCSTR Key,
                                                  PINFCONTEXT ContextOut) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    if (ContextIn == nullptr || ContextOut == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const INFCONTEXT start = *ContextIn;
    return find_from(start, start.Line + 1, Key, ContextOut);
  });
}

KELC_HOST_API DWORD WINAPI SetupGetFieldCount(PINFCONTEXT Context) {
  return kelc::detail::guarded<DWORD>(0, [&]() -> DWORD {
    const ContextLine at = line_of(Context);
    if (at.line == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(at.line->fields.size());
  });
}

KELC_HOST_API BOOL WINAPI SetupGetStringFieldA(PINFCONTEXT Context, DWORD FieldIndex,
                                               LPSTR ReturnBuffer, DWORD ReturnBufferSize,
                                               PDWORD RequiredSize) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    const ContextLine at = line_of(Context);
    if (at.line == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // A line without a key has an empty field 0.
    const auto field = at.line->field(FieldIndex);
    // Only field 0 may be absent and still succeed: a keyless line with several fields copies an
    // empty string, needing 1 byte. Any other missing index fails.
    if (!field && FieldIndex != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    return copy_text(field.value_or(std::string_view()), ReturnBuffer, ReturnBufferSize,
                     RequiredSize);
  });
}

KELC_HOST_API BOOL WINAPI SetupGetIntField(PINFCONTEXT Context, DWORD FieldIndex,
                                           INT* IntegerValue) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    const ContextLine at = line_of(Context);
    const auto field = at.line == nullptr ? std::nullopt : at.line->field(FieldIndex);
    if (!field || IntegerValue == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::string_view text = *field;
    int base = 10;
    bool negative = false;
    // A leading '-' is taken before a 0x or 0X prefix, so "-0x10" gives -16; blanks or '+' are
    // left for from_chars, which rejects them.
    if (text.starts_with('-')) {
      negative = true;
      text.remove_prefix(1);
    }
    if (text.starts_with("0x") || text.starts_with("0X")) {
      base = 16;
      text.remove_prefix(2);
    }
    // The digits are read as unsigned 32 bits, negated modulo 2^32 when a '-' was taken, then
    // converted to INT: "0xFFFFFFFF" and "-1" both give -1.
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // A bare "-" or "0x" leaves no digits and fails, as does a value above 0xFFFFFFFF (from_chars
    // reports it out of range) or any trailing character.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    *IntegerValue = static_cast<INT>(negative ? 0u - value : value);
    return TRUE;
  });
}

KELC_HOST_API BOOL WINAPI SetupDiGetINFClassA(LPCSTR InfName, LPGUID ClassGuid, LPSTR ClassName,
                                              DWORD ClassNameSize, PDWORD RequiredSize) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    if (InfName == nullptr || ClassGuid == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // The file is loaded on its own rather than through the handle table, with both INF styles
    // accepted.
    auto loaded = kelc::detail::load_inf(InfName, INF_STYLE_WIN4 | INF_STYLE_OLDNT);
    if (auto* error = std::get_if<kelc::detail::InfLoadError>(&loaded)) {
      SetLastError(error->code);
      return FALSE;
    }
    const auto& inf = std::get<std::shared_ptr<const InfFile>>(loaded);
    const auto guid_text = inf->value("Version", "ClassGUID");
    const auto guid = guid_text ? kelc::detail::parse_guid(*guid_text) : std::nullopt;
    auto name = inf->value("Version", "Class");
    // An explicit Class wins, and the GUID supplies a name only when Class is missing. A missing
    // or unparsable ClassGUID leaves *ClassGuid zeroed, even when a name is returned.
    if (!name && guid) name = kelc::detail::class_name_from_guid(*guid);
    if (!name || name->empty()) {
      SetLastError(ERROR_INVALID_CLASS);
      return FALSE;
    }
    *ClassGuid = guid.value_or(GUID{});
    return copy_text(*name, ClassName, ClassNameSize, RequiredSize);
  });
}

KELC_HOST_API BOOL WINAPI SetupDiClassGuidsFromNameA(LPCSTR ClassName, LPGUID ClassGuidList,
                                                     DWORD ClassGuidListSize,
                                                     PDWORD RequiredSize) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    if (ClassName == nullptr || RequiredSize == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // RequiredSize is set before the size check, so a failing call still reports the count. A null
    // list is allowed only when no GUIDs match, and then the call succeeds with a count of 0.
    const auto guids = kelc::detail::class_guids_from_name(ClassName);
    *RequiredSize = static_cast<DWORD>(guids.size());
    if (ClassGuidListSize < guids.size() || (ClassGuidList == nullptr && !guids.empty())) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    for (size_t i = 0; i < guids.size(); ++i) ClassGuidList[i] = guids[i];
    return TRUE;
  });
}

}  // extern "C"
