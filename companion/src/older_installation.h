// What the older suite's installer leaves in the registry for its companion
// service: the service entry, the suite's key with the right-button
// program's path, and the autostart key that Windows has anyway. The service stand-in records them itself when it starts,
// keeping values that are already there.
#pragma once

#include <filesystem>
#include <string_view>

#include <windows.h>

namespace kelc::companion {

inline constexpr std::string_view kServiceName = "Sorvane Service";
inline constexpr const char* kAppKey = "SYSTEM\\CurrentControlSet\\Control\\NvtApp";

// service_program: this program's file; the right-button program lies
// beside it. false when the registry cannot be written.
bool record_older_installation(const std::filesystem::path& service_program);

// Writes a REG_DWORD into the suite's key (created when missing).
bool write_app_value(const char* name, DWORD value);

}  // namespace kelc::companion
