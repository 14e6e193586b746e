/*
 * Turns a parsed INF into a DriverPackage for one hardware id. read_driver_package takes the class
 * from the Version section and finds the first models line that lists the id. It then picks the
 * best-decorated install section and has add_copies and add_services expand its CopyFiles and
 * .Services entries. INF directory ids become fixed Windows paths through dirid_folder, which
 * expand_dirid and destination_folder share. A failure stops the read and leaves a setup error
 * code in the caller's error pointer.
 */
#include "driver_package.h"

#include <charconv>

#include <winsvc.h>

#include "guid_text.h"
#include "setup_classes.h"
#include "text.h"

namespace kelc::detail {

namespace {

// The bit of an AddService flags field that add_services turns into ServiceInstall::associated.
constexpr DWORD kAssociateService = 0x00000002;  // SPSVCINST_ASSOCSERVICE

std::optional<std::string_view> field_of(const InfLine& line, size_t index) {
  return line.field(index);
}

// A models or install section with its best decoration for this host.
std::optional<std::string> decorated_section(const InfFile& inf, std::string_view base) {
  // Tries the most specific name first: a base of "Models" yields "Models.NTamd64" if that section
  // exists, else "Models.NT", else "Models"; the found section's stored name is returned.
  for (const char* decoration : {".NTamd64", ".NT", ""}) {
    const std::string name = std::string(base) + decoration;
    if (inf.section(name) != nullptr) return inf.section(name)->name;
  }
  return std::nullopt;
}

// Only these four ids map to a folder; any other id gives nullopt, so callers reject the entry or
// fall back.
std::optional<std::string> dirid_folder(unsigned long dirid) {
  switch (dirid) {
    case 10: return "C:\\WINDOWS";
    case 11: return "C:\\WINDOWS\\system32";
    case 12: return "C:\\WINDOWS\\system32\\drivers";
    case 17: return "C:\\WINDOWS\\inf";
    default: return std::nullopt;
  }
}

// "%12%\NvtRs232.sys" -> "C:\WINDOWS\system32\drivers\NvtRs232.sys".
std::optional<std::string> expand_dirid(std::string_view path) {
  // Text without a leading % passes through unchanged. "%12" (no closing %), "%x%\a" (not a
  // number) and "%99%\a" (no folder) all fail; the text after the closing % is appended as is,
  // keeping its backslash.
  if (!path.starts_with('%')) return std::string(path);
  const size_t close = path.find('%', 1);
  if (close == std::string_view::npos) return std::nullopt;
  unsigned long dirid = 0;
  const std::string_view digits = path.substr(1, close - 1);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), dirid);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  const auto folder = dirid_folder(dirid);
  if (!folder) return std::nullopt;
  return *folder + std::string(path.substr(close + 1));
}

std::string image_path_for(std::string_view binary, DWORD type, bool nt_style) {
  constexpr std::string_view kWindows = "C:\\WINDOWS\\";
  constexpr std::string_view kDrivers = "system32\\drivers\\";
  if ((type != SERVICE_KERNEL_DRIVER && type != SERVICE_FILE_SYSTEM_DRIVER) ||
      binary.size() <= kWindows.size() || !iequals(binary.substr(0, kWindows.size()), kWindows)) {
    return std::string(binary);
  }
  std::string relative(binary.substr(kWindows.size()));
  // "C:\WINDOWS\system32\drivers\x.sys" becomes "system32\DRIVERS\x.sys", or
  // "\SystemRoot\system32\DRIVERS\x.sys" when nt_style is false.
  if (relative.size() > kDrivers.size() && iequals(relative.substr(0, kDrivers.size()), kDrivers)) {
    relative = "system32\\DRIVERS\\" + relative.substr(kDrivers.size());
  }
  return nt_style ? relative : "\\SystemRoot\\" + relative;
}

// add_copies refuses empty names, ".", ".." and anything with a separator or drive colon, so a
// copy stays inside its folders.
bool plain_file_name(std::string_view name) {
  return !name.empty() && name.find_first_of("\\/:") == std::string_view::npos && name != "." &&
         name != "..";
}

std::optional<DWORD> number(const InfFile& inf, std::string_view section, std::string_view key) {
  const auto text = inf.value(section, key);
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  int base = 10;
  // Decimal or 0x-prefixed hex, every character consumed: "0x10" and "16" both give 16, while
  // "0x", "12a" or an empty value give nullopt.
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    digits.remove_prefix(2);
    base = 16;
  }
  DWORD value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Where a file's source lies below the INF's folder.
std::string source_subfolder(const InfFile& inf, std::string_view file) {
  const InfSection* files = inf.section("SourceDisksFiles");
  if (files == nullptr) return {};
  for (const InfLine& line : files->lines) {
    // "x.sys = 1,sub" with SourceDisksNames "1 = disk,,,pkg" gives "pkg\sub". The disk is read
    // only from lines with an explicit key, a later SourceDisksNames line for that disk overrides
    // an earlier one, and an unlisted file gives an empty subfolder.
    const auto key = line.effective_key();
    if (!key || !iequals(*key, file)) continue;
    const std::string disk = line.key && !line.fields.empty() ? line.fields[0] : "";
    std::string folder;
    if (const InfSection* disks = inf.section("SourceDisksNames"); disks != nullptr) {
      for (const InfLine& entry : disks->lines) {
        if (entry.key && *entry.key == disk && entry.fields.size() >= 4) folder = entry.fields[3];
      }
    }
    if (line.fields.size() >= 2 && !line.fields[1].empty()) {
      folder += (folder.empty() ? "" : "\\") + line.fields[1];
    }
    return folder;
  }
  return {};
}

std::optional<std::string> destination_folder(const InfFile& inf, std::string_view copy_section) {
  // "Copy = 12,sub" gives "C:\WINDOWS\system32\drivers\sub". A matching line whose id is not a
  // plain number or has no folder gives nullopt, so the search moves on to the next key.
  auto folder_of = [&](std::string_view key) -> std::optional<std::string> {
    const InfSection* dirs = inf.section("DestinationDirs");
    if (dirs == nullptr) return std::nullopt;
    for (const InfLine& line : dirs->lines) {
      if (!line.key || !iequals(*line.key, key) || line.fields.empty()) continue;
      unsigned long dirid = 0;
      const std::string& text = line.fields[0];
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), dirid);
      if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
      auto folder = dirid_folder(dirid);
      if (folder && line.fields.size() >= 2 && !line.fields[1].empty()) {
        *folder += "\\" + line.fields[1];
      }
      return folder;
    }
    return std::nullopt;
  };
  // Order: the copy section's own entry, then DefaultDestDir, then system32.
  if (auto folder = folder_of(copy_section)) return folder;
  if (auto folder = folder_of("DefaultDestDir")) return folder;
  return dirid_folder(11);  // Windows' default destination
}

bool add_copies(const InfFile& inf, const InfSection& install, std::vector<FileCopy>& copies,
                DWORD* error) {
  for (const InfLine& line : install.lines) {
    if (!line.key || !iequals(*line.key, "CopyFiles")) continue;
    for (const std::string& entry : line.fields) {
      if (entry.empty()) continue;
      // An @ entry names one file, copied under its own name into the DefaultDestDir folder,
      // instead of a section of files.
      if (entry.starts_with('@')) {
        const std::string name = entry.substr(1);
        const auto folder = destination_folder(inf, "DefaultDestDir");
        if (!plain_file_name(name) || !folder) {
          *error = ERROR_GENERAL_SYNTAX;
          return false;
        }
        copies.push_back({name, source_subfolder(inf, name), *folder, name});
        continue;
      }
      const InfSection* list = inf.section(entry);
      if (list == nullptr) {
        *error = ERROR_SECTION_NOT_FOUND;
        return false;
      }
      const auto folder = destination_folder(inf, list->name);
      if (!folder) {
        *error = ERROR_NOT_SUPPORTED;
        return false;
      }
      // Each line is target name then optional source name; lines without a target are skipped,
      // and an empty source takes the target's name.
      for (const InfLine& file : list->lines) {
        const auto target = file.field(1);
        if (!target) continue;
        const auto given = file.field(2);
        const std::string source(given && !given->empty() ? *given : *target);
        if (!plain_file_name(*target) || !plain_file_name(source)) {
          *error = ERROR_GENERAL_SYNTAX;
          return false;
        }
        copies.push_back({source, source_subfolder(inf, source), *folder, std::string(*target)});
      }
    }
  }
  return true;
}

bool add_services(const InfFile& inf, std::string_view install_section, bool nt_style,
                  std::vector<ServiceInstall>& services, DWORD* error) {
  // With no ".Services" section the package has no services, which is still success.
  const InfSection* section = inf.section(std::string(install_section) + ".Services");
  if (section == nullptr) return true;
  for (const InfLine& line : section->lines) {
    if (!line.key || !iequals(*line.key, "AddService")) continue;
    // Each AddService line needs name, flags and a service install section, e.g. "AddService = x,
    // 0x2, x_Service" marks x as associated.
    if (line.fields.size() < 3 || !valid_service_name(line.fields[0])) {
      *error = ERROR_BAD_SERVICE_INSTALLSECT;
      return false;
    }
    DWORD flags = 0;
    if (!line.fields[1].empty()) {
      std::string_view text = line.fields[1];
      int base = 10;
      if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
      }
      std::from_chars(text.data(), text.data() + text.size(), flags, base);
    }
    const std::string& install = line.fields[2];
    const auto type = number(inf, install, "ServiceType");
    const auto start = number(inf, install, "StartType");
    const auto error_control = number(inf, install, "ErrorControl");
    const auto binary_text = inf.value(install, "ServiceBinary");
    const auto binary = binary_text ? expand_dirid(*binary_text) : std::nullopt;
    // Type, start, error control and a resolvable binary are all required; start types above
    // SERVICE_DISABLED (4) are rejected.
    if (inf.section(install) == nullptr || !type || !start || !error_control || !binary ||
        *start > SERVICE_DISABLED) {
      *error = ERROR_BAD_SERVICE_INSTALLSECT;
      return false;
    }
    ServiceInstall service;
    service.config.name = line.fields[0];
    service.config.type = *type;
    service.config.start = *start;
    service.config.error_control = *error_control;
    service.config.image_path = image_path_for(*binary, *type, nt_style);
    service.config.display_name = inf.value(install, "DisplayName").value_or("");
    service.config.group = inf.value(install, "LoadOrderGroup").value_or("");
    service.associated = (flags & kAssociateService) != 0;
    services.push_back(std::move(service));
  }
  return true;
}

}  // namespace

std::vector<unsigned long> version_numbers(std::string_view text) {
  std::vector<unsigned long> parts;
  // Up to four dot-separated numbers, 0 for a part without leading digits, padded to four: "1.2"
  // gives 1,2,0,0, "5.x.7" gives 5,0,7,0, empty text gives four zeros, parts past the fourth are
  // ignored. Equal lengths let callers compare with >=.
  while (parts.size() < 4) {
    unsigned long part = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), part);
    parts.push_back(ec == std::errc{} ? part : 0);
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  parts.resize(4, 0);
  return parts;
}

std::optional<DriverPackage> read_driver_package(const InfFile& inf, std::string_view hardware_id,
                                                 bool nt_style_image_paths, DWORD* error) {
  DriverPackage package;
  const auto class_name = inf.value("Version", "Class");
  const auto guid_text = inf.value("Version", "ClassGUID");
  // ClassGUID is used when it parses, else the first GUID registered for the Class name; a GUID
  // and a non-empty class name are both required.
  std::optional<GUID> guid = guid_text ? parse_guid(*guid_text) : std::nullopt;
  if (!guid && class_name) {
    const auto guids = class_guids_from_name(*class_name);
    if (!guids.empty()) guid = guids.front();
  }
  if (!guid || !class_name || class_name->empty()) {
    *error = ERROR_NO_ASSOCIATED_CLASS;
    return std::nullopt;
  }
  package.class_guid = *guid;
  package.class_name = *class_name;
  package.provider = inf.value("Version", "Provider").value_or("");
  if (const InfSection* version = inf.section("Version")) {
    for (const InfLine& line : version->lines) {
      // DriverVer is date then version; with several DriverVer lines the last one wins.
      if (line.key && iequals(*line.key, "DriverVer")) {
        package.driver_date = line.fields.empty() ? "" : line.fields[0];
        package.driver_version = line.fields.size() < 2 ? "" : line.fields[1];
      }
    }
  }

  const InfSection* manufacturers = inf.section("Manufacturer");
  bool found = false;
  // Manufacturers and models are walked in file order and the first model listing the id wins.
  for (size_t m = 0; manufacturers != nullptr && m < manufacturers->lines.size() && !found; ++m) {
    const InfLine& maker = manufacturers->lines[m];
    const auto models_base = field_of(maker, 1);
    const auto models_name = models_base ? decorated_section(inf, *models_base) : std::nullopt;
    const InfSection* models = models_name ? inf.section(*models_name) : nullptr;
    for (size_t i = 0; models != nullptr && i < models->lines.size() && !found; ++i) {
      const InfLine& model = models->lines[i];
      // Field 1 of a model line is its install section; fields 2 onward are ids compared with the
      // requested one.
      for (size_t f = 2; f <= model.fields.size(); ++f) {
        if (iequals(*model.field(f), hardware_id)) {
          package.manufacturer = std::string(maker.effective_key().value_or(""));
          package.description = std::string(model.effective_key().value_or(""));
          package.install_section = std::string(model.field(1).value_or(""));
          found = true;
          break;
        }
      }
    }
  }
  if (!found) {
    *error = ERROR_NO_COMPAT_DRIVERS;
    return std::nullopt;
  }
  const auto install = decorated_section(inf, package.install_section);
  if (!install) {
    *error = ERROR_SECTION_NOT_FOUND;
    return std::nullopt;
  }
  package.install_section = *install;
  // add_copies runs first; each helper sets *error itself when it fails.
  if (!add_copies(inf, *inf.section(*install), package.copies, error) ||
      !add_services(inf, *install, nt_style_image_paths, package.services, error)) {
    return std::nullopt;
  }
  return package;
}

}  // namespace kelc::detail
