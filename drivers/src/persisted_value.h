// Settings values that live in a SettingsStore: read once at start (a value
// out of its range falls back to the default), written only when changed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "settings_store.h"

namespace nvtmgr {

class PersistedDword {
 public:
  using Validator = bool (*)(uint32_t);

  PersistedDword(const char* name, uint32_t fallback, Validator valid = nullptr)
      : name_(name), value_(fallback), valid_(valid) {}

  void load(const SettingsStore& store) {
    if (auto v = store.read_dword(name_); v && (!valid_ || valid_(*v))) value_ = *v;
  }
  uint32_t value() const { return value_; }
  void set(SettingsStore& store, uint32_t v) {
    if (v == value_) return;
    value_ = v;
    store.write_dword(name_, v);
  }

 private:
  const char* name_;
  uint32_t value_;
  Validator valid_;
};

class PersistedBytes {
 public:
  PersistedBytes(const char* name, size_t size) : name_(name), bytes_(size, 0) {}

  void load(const SettingsStore& store) {
    if (auto v = store.read_binary(name_, bytes_.size())) {
      bytes_ = std::move(*v);
      stored_ = true;
    }
  }
  std::span<const uint8_t> value() const { return bytes_; }
  // Whether the value was ever set (zeros until then).
  bool stored() const { return stored_; }
  void set(SettingsStore& store, std::span<const uint8_t> v) {
    if (v.size() != bytes_.size()) return;
    if (stored_ && std::equal(v.begin(), v.end(), bytes_.begin())) return;
    bytes_.assign(v.begin(), v.end());
    stored_ = true;
    store.write_binary(name_, bytes_);
  }

 private:
  const char* name_;
  std::vector<uint8_t> bytes_;
  bool stored_ = false;
};

}  // namespace nvtmgr
