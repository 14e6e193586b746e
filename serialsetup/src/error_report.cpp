/*
 * Builds the installer's error message for a failed step and shows it in a message box. The
 * system's message text is tried first through FormatMessageA. When the system has none, the
 * SetupAPI name table is consulted, and failing that only the code is printed.
 */
#include "error_report.h"

#include <cstdio>

#include "setupapi_error_names.h"

namespace comrig {

namespace {

constexpr const char* kProgramName = "Comrig";

// The system text in a buffer FormatMessageA allocated, freed when done.
class SystemText {
 public:
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call stores a pointer to the block it allocated in
  // text_; on failure text_ stays null.
  explicit SystemText(DWORD code) {
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text_), 0,
                   nullptr);
  }
  SystemText(const SystemText&) = delete;
  SystemText& operator=(const SystemText&) = delete;
  ~SystemText() {
    if (text_ != nullptr) LocalFree(text_);
  }
  const char* get() const { return text_; }

 private:
  char* text_ = nullptr;
};

}  // namespace

std::string error_report_text(std::string_view step, DWORD code) {
  const std::string name(step);
  const SystemText text(code);
  char message[1024];
  if (text.get() != nullptr) {
    // Only this form prints the code in decimal: code 5 gives "Error 5 in step: " followed by the
    // system text.
    std::snprintf(message, sizeof message, "Error %d in %s: %s\n", static_cast<int>(code),
                  name.c_str(), text.get());
  } else if (auto symbol = setupapi_error_name(code)) {
    // Eight hex digits with zero padding: 0x20B prints as 0000020B.
    std::snprintf(message, sizeof message, "Error %8.8lX in %s: %.*s\n",
                  static_cast<unsigned long>(code), name.c_str(), static_cast<int>(symbol->size()),
                  symbol->data());
  } else {
    std::snprintf(message, sizeof message, "Error %8.8lX in %s\n", static_cast<unsigned long>(code),
                  name.c_str());
  }
  // A message longer than 1023 characters is cut short.
  return message;
}

void report_error(std::string_view step, DWORD code) {
  const std::string text = error_report_text(step, code);
  MessageBoxA(nullptr, text.c_str(), kProgramName, MB_OK);
}

}  // namespace comrig
