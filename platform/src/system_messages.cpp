/*
 * Maps Win32 error codes to fixed message texts held in a constexpr table of 42 code and text
 * pairs. Each text ends in CR LF, as FormatMessageA returns it. The text for 193 keeps its "%1"
 * insert as it is, because nothing here fills it in. The returned views point into static string
 * literals and stay valid for the whole run of the program. A code that is not in the table gives
 * an empty optional, and the caller chooses its own fallback.
 */
#include "system_messages.h"

#include <array>
#include <utility>

namespace kelc::detail {

namespace {

// The codes this host sets, and the common ones a caller may pass on.
constexpr std::array<std::pair<DWORD, std::string_view>, 42> kMessages{{
    {0, "The operation completed successfully.\r\n"},
    {1, "Incorrect function.\r\n"},
    {2, "The system cannot find the file specified.\r\n"},
    {3, "The system cannot find the path specified.\r\n"},
    {5, "Access is denied.\r\n"},
    {6, "The handle is invalid.\r\n"},
    {8, "Not enough storage is available to process this command.\r\n"},
    {11, "An attempt was made to load a program with an incorrect format.\r\n"},
    {13, "The data is invalid.\r\n"},
    {31, "A device attached to the system is not functioning.\r\n"},
    {50, "The request is not supported.\r\n"},
    {55, "The specified network resource or device is no longer available.\r\n"},
    {87, "The parameter is incorrect.\r\n"},
    {109, "The pipe has been ended.\r\n"},
    {121, "The semaphore timeout period has expired.\r\n"},
    {122, "The data area passed to a system call is too small.\r\n"},
    {123, "The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {126, "The specified module could not be found.\r\n"},
    {127, "The specified procedure could not be found.\r\n"},
    {170, "The requested resource is in use.\r\n"},
    {183, "Cannot create a file when that file already exists.\r\n"},
    {193, "%1 is not a valid Win32 application.\r\n"},
    {203, "The system could not find the environment option that was entered.\r\n"},
    {234, "More data is available.\r\n"},
    {259, "No more data is available.\r\n"},
    {267, "The directory name is invalid.\r\n"},
    {1004, "Invalid flags.\r\n"},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion.\r\n"},
    {1052, "The requested control is not valid for this service.\r\n"},
    {1053, "The service did not respond to the start or control request in a timely fashion.\r\n"},
    {1056, "An instance of the service is already running.\r\n"},
    {1058,
     "The service cannot be started, either because it is disabled or because it has no "
     "enabled devices associated with it.\r\n"},
    {1060, "The specified service does not exist as an installed service.\r\n"},
    {1062, "The service has not been started.\r\n"},
    {1065, "The database specified does not exist.\r\n"},
    {1067, "The process terminated unexpectedly.\r\n"},
    {1117, "The request could not be performed because of an I/O device error.\r\n"},
    {1167, "The device is not connected.\r\n"},
    {1168, "Element not found.\r\n"},
    {1784, "The supplied user buffer is not valid for the requested operation.\r\n"},
    {1812, "The specified image file did not contain a resource section.\r\n"},
    {1815, "The specified resource language ID cannot be found in the image file.\r\n"},
}};

}  // namespace

// A plain linear search over the pairs in table order, at most 42 comparisons per call; each code
// appears only once, so the first match is the only match.
std::optional<std::string_view> system_message(DWORD code) {
  for (const auto& [number, text] : kMessages) {
    if (number == code) return text;
  }
  // Any code not listed gives an empty optional, including every code above 1815 and the gaps
  // between listed ones.
  return std::nullopt;
}

}  // namespace kelc::detail
