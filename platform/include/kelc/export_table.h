// Exports published under names an ELF symbol cannot carry (decorated
// names such as "?GetUSBControllerName@@YGHEPADE@Z"). A library lists them
// in a null-terminated table under the symbol kelc_export_table; the host's
// GetProcAddress consults it when the plain symbol lookup fails.
#pragma once

extern "C" {
struct KelcExport {
  const char* name;
  void (*function)();
};
}

#define KELC_EXPORT_TABLE_SYMBOL "kelc_export_table"
