// What an INF says about installing one device: its model line, install
// section, files to copy and services to add.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <setupapi.h>

#include "inf_file.h"
#include "service_config.h"

namespace kelc::detail {

struct FileCopy {
  std::string source_name;        // in the INF's folder (and its source subfolder)
  std::string source_subfolder;   // from SourceDisksNames / SourceDisksFiles
  std::string target_folder;      // Windows path, e.g. C:\WINDOWS\system32\drivers
  std::string target_name;
};

struct ServiceInstall {
  ServiceConfig config;
  bool associated = false;  // SPSVCINST_ASSOCSERVICE: the device's function driver
};

struct DriverPackage {
  GUID class_guid{};
  std::string class_name;
  std::string provider;
  std::string driver_date;
  std::string driver_version;
  std::string manufacturer;
  std::string description;
  std::string install_section;  // as chosen, decoration included
  std::vector<FileCopy> copies;
  std::vector<ServiceInstall> services;
};

// The package for a hardware id (compared without regard to case); an
// error code (ERROR_NO_COMPAT_DRIVERS, ERROR_SECTION_NOT_FOUND,
// ERROR_BAD_SERVICE_INSTALLSECT, ERROR_NO_ASSOCIATED_CLASS, ...) otherwise.
// nt_style_image_paths: ImagePath as Windows 2000/XP write it
// ("system32\DRIVERS\x.sys"); otherwise as later versions do
// ("\SystemRoot\system32\DRIVERS\x.sys").
std::optional<DriverPackage> read_driver_package(const InfFile& inf, std::string_view hardware_id,
                                                 bool nt_style_image_paths, DWORD* error);

// "1.2.3.4" as four numbers for comparing versions.
std::vector<unsigned long> version_numbers(std::string_view text);

}  // namespace kelc::detail
