// GUIDs as the registry spells them: "{4d36e96f-e325-11ce-bfc1-08002be10318}".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <setupapi.h>

namespace kelc::detail {

std::string guid_text(const GUID& guid);
// Braces required; digits in either case. nullopt for anything else.
std::optional<GUID> parse_guid(std::string_view text);
bool same_guid(const GUID& a, const GUID& b);
bool is_null_guid(const GUID& guid);

}  // namespace kelc::detail
