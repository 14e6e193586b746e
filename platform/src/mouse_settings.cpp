// Double-click time and rectangle. Saved settings live in the user's
// profile, HKCU\Control Panel\Mouse, as decimal text (as Windows keeps
// them), so every process reads the same values; a change made without
// SPIF_UPDATEINIFILE stays in this process.
#include "mouse_settings.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "c_boundary.h"
#include "machine_db.h"
#include "registry_store.h"

namespace kelc::detail {

namespace {

// The registry key under HKEY_CURRENT_USER that holds all three saved settings; split into parts
// again on every read and write.
constexpr std::string_view kMouseKey = "Control Panel\\Mouse";
constexpr UINT kDefaultDoubleClickTime = 500;
// Upper bound for SPI_SETDOUBLECLICKTIME; larger requests are cut down to it instead of being
// refused.
constexpr UINT kMaxDoubleClickTime = 5000;
constexpr UINT kDefaultDoubleClickSize = 4;

// Pairs a registry value name with the number used when no readable saved value exists.
struct Setting {
  std::string_view value_name;
  UINT fallback;
};
constexpr Setting kTime{"DoubleClickSpeed", kDefaultDoubleClickTime};
constexpr Setting kWidth{"DoubleClickWidth", kDefaultDoubleClickSize};
constexpr Setting kHeight{"DoubleClickHeight", kDefaultDoubleClickSize};

// Changes this process made without saving them.
struct ProcessOverrides {
  // One mutex guards all three optionals. A set optional shadows the saved value for this process
  // only; an empty one lets the profile value show through.
  std::mutex mutex;
  std::optional<UINT> time, width, height;
};
// Function-local static, so the overrides are built on first use and shared by every thread of the
// process.
ProcessOverrides& overrides() {
  static ProcessOverrides instance;
  return instance;
}
// Picks the field by the Setting's address, not its contents, so only kTime, kWidth or kHeight may
// be passed; any other Setting lands on height.
std::optional<UINT>& override_for(ProcessOverrides& o, const Setting& setting) {
  if (&setting == &kTime) return o.time;
  if (&setting == &kWidth) return o.width;
  return o.height;
}

// Accepts plain decimal text with trailing NULs or spaces trimmed, as save writes it. Example:
// bytes "500\0" give 500; "12a", " 500", "-1", an empty value and a number too big for UINT all
// give nullopt.
std::optional<UINT> parse_decimal(const std::vector<uint8_t>& data) {
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.remove_suffix(1);
  UINT value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Opens its own database session on every call. It returns nullopt when the database, the key or
// the value is missing, or when the value is not REG_SZ; current then uses the fallback.
std::optional<UINT> saved(const Setting& setting) {
  DbSession session;
  if (!session.ok()) return std::nullopt;
  RegistryStore store(session.db());
  auto path = split_key_path(kMouseKey);
  auto key = store.find_key(kCurrentUserKey, *path);
  if (!key) return std::nullopt;
  auto value = store.value(*key, setting.value_name);
  if (!value || value->type != REG_SZ) return std::nullopt;
  return parse_decimal(value->data);  // unreadable text: Windows' default
}

// Creates the key path if needed and writes inside one transaction, so a failure part way leaves
// nothing committed. Example: 500 is stored as the four bytes '5','0','0',0 with type REG_SZ.
bool save(const Setting& setting, UINT value) {
  DbSession session;
  if (!session.ok()) return false;
  WriteTransaction transaction(session.db());
  if (!transaction.ok()) return false;
  RegistryStore store(session.db());
  auto path = split_key_path(kMouseKey);
  bool created = false;
  auto key = store.create_key(kCurrentUserKey, *path, created);
  if (!key) return false;
  const std::string text = std::to_string(value);
  std::vector<uint8_t> data(text.begin(), text.end());
  data.push_back(0);
  return store.set_value(*key, setting.value_name, REG_SZ, data) && transaction.commit();
}

// An override always wins. The scope ends before saved runs, so the database is never read while
// the mutex is held.
UINT current(const Setting& setting) {
  {
    ProcessOverrides& o = overrides();
    std::lock_guard lock(o.mutex);
    if (auto local = override_for(o, setting)) return *local;
  }
  return saved(setting).value_or(setting.fallback);
}

// The mutex is held across save, so two threads changing the same setting cannot leave an override
// that disagrees with the saved value. A successful save clears the override so later reads come
// from the profile; without SPIF_UPDATEINIFILE only the override is set.
bool change(const Setting& setting, UINT value, UINT flags) {
  ProcessOverrides& o = overrides();
  std::lock_guard lock(o.mutex);
  if ((flags & SPIF_UPDATEINIFILE) != 0) {
    if (!save(setting, value)) {
      SetLastError(ERROR_GEN_FAILURE);
      return false;
    }
    override_for(o, setting).reset();
  } else {
    override_for(o, setting) = value;
  }
  return true;
}

}  // namespace

UINT double_click_time() { return current(kTime); }
UINT double_click_width() { return current(kWidth); }
UINT double_click_height() { return current(kHeight); }

}  // namespace kelc::detail

extern "C" {

KELC_HOST_API BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID, UINT fWinIni) {
  using namespace kelc::detail;
  return guarded(FALSE, [&]() -> BOOL {
    // SPIF_SENDCHANGE needs no work: every process reads the saved values.
    switch (uiAction) {
      case SPI_SETDOUBLECLICKTIME: {
        // Zero restores the default and large values are clamped. Examples: 0 gives 500, 8000
        // gives 5000, 300 stays 300.
        UINT time = uiParam == 0 ? kDefaultDoubleClickTime : std::min(uiParam, kMaxDoubleClickTime);
        return change(kTime, time, fWinIni) ? TRUE : FALSE;
      }
      // Width and height are stored exactly as given, zero included; no default or clamp is
      // applied.
      case SPI_SETDOUBLECLKWIDTH:
        return change(kWidth, uiParam, fWinIni) ? TRUE : FALSE;
      case SPI_SETDOUBLECLKHEIGHT:
        return change(kHeight, uiParam, fWinIni) ? TRUE : FALSE;
      default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
  });
}

KELC_HOST_API UINT WINAPI GetDoubleClickTime(void) {
  // kDefaultDoubleClickTime is what guarded is given as its fallback value.
  return kelc::detail::guarded(kelc::detail::kDefaultDoubleClickTime,
                               [] { return kelc::detail::double_click_time(); });
}

}  // extern "C"
