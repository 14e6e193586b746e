#include "machine_db.h"

#include <kelc/host.h>
#include <kelc/socket_access.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace kelc::detail {

namespace {

constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS reg_keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER NOT NULL,
  name TEXT NOT NULL COLLATE NOCASE,
  UNIQUE(parent, name));
CREATE INDEX IF NOT EXISTS reg_keys_order ON reg_keys(parent, id);
CREATE TABLE IF NOT EXISTS reg_values(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  key INTEGER NOT NULL,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, name));
CREATE INDEX IF NOT EXISTS reg_values_order ON reg_values(key, id);
INSERT OR IGNORE INTO reg_keys(id, parent, name) VALUES
  (1, 0, 'HKEY_CLASSES_ROOT'), (2, 0, 'HKEY_CURRENT_USER'), (3, 0, 'HKEY_LOCAL_MACHINE');
CREATE TABLE IF NOT EXISTS global_atoms(
  atom INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  refs INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS windows(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  class TEXT NOT NULL COLLATE NOCASE,
  title TEXT NOT NULL COLLATE NOCASE,
  pid INTEGER NOT NULL,
  started INTEGER NOT NULL);
)sql";

struct Connection {
  std::mutex mutex;
  sqlite3* db = nullptr;
  std::string root;
};

Connection& connection() {
  static Connection instance;
  return instance;
}

void close_locked(Connection& c) {
  if (c.db != nullptr) sqlite3_close_v2(c.db);
  c.db = nullptr;
  c.root.clear();
}

// SQLite must not be carried across fork(): the child would inherit the
// parent's lock bookkeeping without the locks. Close before forking; the
// next use in either process opens again.
void before_fork() {
  Connection& c = connection();
  c.mutex.lock();
  close_locked(c);
}
void after_fork() { connection().mutex.unlock(); }

// Holds root/registry.lock while a process sets the database up. Switching
// a new database to WAL fails at once (no busy wait) when another process
// is doing the same, so set-ups take turns. A separate file, because closing
// any descriptor of registry.db itself would drop SQLite's locks on it.
class SetupLock {
 public:
  explicit SetupLock(const std::filesystem::path& root) {
    fd_ = ::open((root / "registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  SetupLock(const SetupLock&) = delete;
  SetupLock& operator=(const SetupLock&) = delete;
  ~SetupLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
};

thread_local bool registry_waits = true;

std::string single_text(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  std::string text;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
    if (const auto* t = sqlite3_column_text(statement, 0)) text = reinterpret_cast<const char*>(t);
  }
  sqlite3_finalize(statement);
  return text;
}

bool in_wal_mode(sqlite3* db) { return single_text(db, "PRAGMA journal_mode") == "wal"; }

// Every table and index the schema creates exists, and the root keys are in
// place: then setting up has nothing to do. Read from kSchema itself, so a
// table added there is made on databases that predate it.
bool has_schema(sqlite3* db) {
  const std::string_view schema = kSchema;
  for (const std::string_view marker : {"CREATE TABLE IF NOT EXISTS ", "CREATE INDEX IF NOT EXISTS "}) {
    for (size_t at = schema.find(marker); at != std::string_view::npos; at = schema.find(marker, at + 1)) {
      const size_t start = at + marker.size();
      const std::string name(schema.substr(start, schema.find_first_of("( \n", start) - start));
      const std::string query = "SELECT count(*) FROM sqlite_master WHERE name = '" + name + "'";
      if (single_text(db, query.c_str()) != "1") return false;
    }
  }
  return single_text(db, "SELECT count(*) FROM reg_keys WHERE id IN (1, 2, 3)") == "3";
}

sqlite3* open_database(const std::filesystem::path& root) {
  std::error_code ec;
  create_folders(root, ec);
  SetupLock setup(root);
  sqlite3* db = nullptr;
  const std::string file = (root / "registry.db").native();
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // A database that is set up already is only read here: a process that
  // merely reads the registry never needs the write lock another may hold.
  bool ready = execute(db, "PRAGMA synchronous=NORMAL");
  if (ready && !(in_wal_mode(db) && has_schema(db))) {
    ready = execute(db, "PRAGMA journal_mode=WAL");
    WriteTransaction transaction(db);
    ready = ready && transaction.ok() && execute(db, kSchema) && transaction.commit();
  }
  if (!ready) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  return db;
}

}  // namespace

bool execute(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

DbSession::DbSession() {
  static std::once_flag fork_handlers;
  std::call_once(fork_handlers, [] { pthread_atfork(before_fork, after_fork, after_fork); });

  const std::filesystem::path root = machine_root();
  Connection& c = connection();
  lock_ = std::unique_lock(c.mutex);
  if (c.db == nullptr || c.root != root.native()) {
    close_locked(c);
    c.db = open_database(root);
    if (c.db != nullptr) c.root = root.native();
  }
  db_ = c.db;
  waits_ = registry_waits;
  if (db_ != nullptr && !waits_) sqlite3_busy_timeout(db_, 0);
}

DbSession::~DbSession() {
  if (db_ != nullptr && !waits_) sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

Statement::Statement(sqlite3* db, std::string_view sql) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) !=
      SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db));
  }
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::bind(int index, int64_t value) {
  sqlite3_bind_int64(statement_, index, value);
  return *this;
}

Statement& Statement::bind_text(int index, std::string_view value) {
  sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                    SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind_blob(int index, std::span<const uint8_t> value) {
  // A null pointer would bind NULL; empty data is a zero-length blob.
  if (value.empty()) {
    sqlite3_bind_zeroblob(statement_, index, 0);
  } else {
    sqlite3_bind_blob(statement_, index, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
  }
  return *this;
}

int Statement::step() { return sqlite3_step(statement_); }

bool Statement::run() {
  int result;
  while ((result = step()) == SQLITE_ROW) {
  }
  return result == SQLITE_DONE;
}

bool Statement::column_is_null(int column) {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int64_t Statement::column_int(int column) { return sqlite3_column_int64(statement_, column); }

std::string Statement::column_text(int column) {
  const auto* text = sqlite3_column_text(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text), size);
}

std::vector<uint8_t> Statement::column_blob(int column) {
  const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
  const int size = sqlite3_column_bytes(statement_, column);
  return data == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(data, data + size);
}

WriteTransaction::WriteTransaction(sqlite3* db) : db_(db) {
  began_ = execute(db_, "BEGIN IMMEDIATE");
}

bool WriteTransaction::commit() {
  if (!began_ || done_) return false;
  done_ = execute(db_, "COMMIT");
  return done_;
}

WriteTransaction::~WriteTransaction() {
  if (began_ && !done_) execute(db_, "ROLLBACK");
}

ReadTransaction::ReadTransaction(sqlite3* db) : db_(db) { began_ = execute(db_, "BEGIN"); }

ReadTransaction::~ReadTransaction() {
  if (began_) execute(db_, "COMMIT");
}

}  // namespace kelc::detail

namespace kelc {

RegistryWithoutWaiting::RegistryWithoutWaiting() : previous_(detail::registry_waits) { detail::registry_waits = false; }
RegistryWithoutWaiting::~RegistryWithoutWaiting() { detail::registry_waits = previous_; }

}  // namespace kelc
