// Notices to the companion service of the older build: the notice code is
// a user-defined control code of the service.
#include "companion.h"

namespace kelapi {
namespace {

constexpr const char* kCompanionService = "Sorvane Service";

class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  ~ServiceHandle() {
    if (handle_ != nullptr) CloseServiceHandle(handle_);
  }
  SC_HANDLE get() const { return handle_; }

 private:
  SC_HANDLE handle_;
};

}  // namespace

bool notify_companion(Notice notice) {
  const ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (manager.get() == nullptr) return false;
  const ServiceHandle service(OpenServiceA(manager.get(), kCompanionService, SERVICE_ALL_ACCESS));
  if (service.get() == nullptr) return false;
  SERVICE_STATUS status{};
  return ControlService(service.get(), static_cast<DWORD>(notice), &status) != FALSE;
}

}  // namespace kelapi
