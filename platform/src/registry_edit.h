// One write transaction on the machine registry for the installer's
// multi-key changes, which land together or not at all. Holds the process's
// database lock: no Reg* call may be made while one is open.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "machine_db.h"
#include "registry_store.h"

namespace kelc::detail {

class RegistryEdit {
 public:
  RegistryEdit() : store_(session_.db()) {
    if (session_.ok()) transaction_.emplace(session_.db());
  }
  RegistryEdit(const RegistryEdit&) = delete;
  RegistryEdit& operator=(const RegistryEdit&) = delete;

  bool ok() const { return transaction_ && transaction_->ok(); }
  RegistryStore& store() { return store_; }
  bool commit() { return transaction_ && transaction_->commit(); }

  // Paths below HKEY_LOCAL_MACHINE.
  std::optional<KeyId> find(std::string_view path);
  std::optional<KeyId> create(std::string_view path);
  std::optional<std::string> string_value(KeyId key, std::string_view name);
  std::optional<DWORD> dword_value(KeyId key, std::string_view name);
  bool set_string(KeyId key, std::string_view name, std::string_view text, DWORD type = REG_SZ);
  bool set_dword(KeyId key, std::string_view name, DWORD value);

 private:
  DbSession session_;
  std::optional<WriteTransaction> transaction_;
  RegistryStore store_;
};

}  // namespace kelc::detail
