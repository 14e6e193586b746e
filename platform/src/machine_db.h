// The machine's database (root/registry.db): the registry, the global
// atom table and the window table. One SQLite connection per process, used under one lock; it
// follows root changes and is closed around fork() so a child never inherits
// SQLite's lock bookkeeping.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelc::detail {

// Holds the process's connection for the current root, locked, for the
// lifetime of the session. ok() is false when the database cannot be opened.
class DbSession {
 public:
  DbSession();
  ~DbSession();
  DbSession(const DbSession&) = delete;
  DbSession& operator=(const DbSession&) = delete;

  bool ok() const noexcept { return db_ != nullptr; }
  sqlite3* db() const noexcept { return db_; }

 private:
  std::unique_lock<std::mutex> lock_;
  sqlite3* db_ = nullptr;
  bool waits_ = true;  // false: this thread asked not to wait for other writers
};

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, int64_t value);
  Statement& bind_text(int index, std::string_view value);
  Statement& bind_blob(int index, std::span<const uint8_t> value);

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step();
  // Runs to completion; true on SQLITE_DONE.
  bool run();

  bool column_is_null(int column);
  int64_t column_int(int column);
  std::string column_text(int column);
  std::vector<uint8_t> column_blob(int column);

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back unless committed. Taking the write
// lock up front means a writer waits (busy timeout) instead of failing
// midway when another process writes.
class WriteTransaction {
 public:
  explicit WriteTransaction(sqlite3* db);
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  ~WriteTransaction();

  bool ok() const noexcept { return began_; }
  bool commit();

 private:
  sqlite3* db_;
  bool began_ = false;
  bool done_ = false;
};

// A read transaction: every statement inside sees one consistent state.
class ReadTransaction {
 public:
  explicit ReadTransaction(sqlite3* db);
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;
  ~ReadTransaction();

 private:
  sqlite3* db_;
  bool began_ = false;
};

bool execute(sqlite3* db, const char* sql);

}  // namespace kelc::detail
