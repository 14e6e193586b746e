/*
 * Keeps the machine-wide windows table in the machine database and the socket path of each row
 * under run_dir()/win/<id>. Registration inserts a row with this process's pid and /proc start
 * time inside a write transaction, and commits only after the listen callback has opened the
 * socket. Look-ups read every row and keep those whose pid still shows the recorded start time.
 * They delete the other rows in one transaction and unlink their sockets. A reused pid therefore
 * never keeps a dead window's row alive.
 */
#include "window_table.h"

#include <kelc/host.h>
#include <kelc/socket_access.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "machine_db.h"

namespace kelc::detail {

namespace {

// A table row together with the owner's recorded start time, which WindowEntry itself does not
// carry.
struct Row {
  WindowEntry entry;
  uint64_t started = 0;
};

std::vector<Row> all_rows(sqlite3* db) {
  // Ids come from the insert rowid, so descending id order lists the newest windows first.
  Statement query(db, "SELECT id, class, title, pid, started FROM windows ORDER BY id DESC");
  std::vector<Row> rows;
  while (query.step() == SQLITE_ROW) {
    rows.push_back(Row{WindowEntry{query.column_int(0), query.column_text(1),
                                   query.column_text(2), static_cast<pid_t>(query.column_int(3))},
                       static_cast<uint64_t>(query.column_int(4))});
  }
  return rows;
}

// A row is live only when the pid is readable, not a zombie, and shows the same start time. For
// example, if pid 4100 was recorded at 51234 but now reads 60000, the pid was reused and the row
// counts as gone.
bool owner_runs(const Row& row) {
  auto started = process_start_time(row.entry.pid);
  return started && *started == row.started;
}

void remove_rows(sqlite3* db, const std::vector<int64_t>& ids) {
  WriteTransaction transaction(db);
  if (!transaction.ok()) return;  // left for the next look-up
  for (int64_t id : ids) {
    Statement remove(db, "DELETE FROM windows WHERE id = ?");
    remove.bind(1, id);
    remove.run();
  }
  // Sockets are unlinked only after the delete commits, so a failed commit leaves both row and
  // socket for the next look-up.
  if (transaction.commit()) {
    for (int64_t id : ids) ::unlink(window_socket(id).c_str());
  }
}

}  // namespace

std::filesystem::path window_socket(int64_t id) {
  return run_dir() / "win" / std::to_string(id);
}

std::optional<uint64_t> process_start_time(pid_t pid) {
  // A pid of zero or below never names a single process, so it is refused before a path is built.
  if (pid <= 0) return std::nullopt;
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  // "pid (name) state ppid ..."; the name may hold spaces and parentheses.
  const size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(name_end + 1));
  std::string state;
  fields >> state;
  // Zombie and dead states count as gone even though the /proc entry still exists.
  if (state == "Z" || state == "X" || state == "x") return std::nullopt;
  // Field 22 is the start time; state was field 3.
  std::string skipped;
  // Reads 18 tokens (fields 4 through 21), so the next read takes field 22.
  for (int field = 4; field < 22; ++field) fields >> skipped;
  uint64_t started = 0;
  if (!(fields >> started)) return std::nullopt;
  return started;
}

int register_window_with(std::string_view class_name, std::string_view title,
                         int (*listen)(int64_t id, void* context), void* context, int64_t& id) {
  // This process's own start time is read first; when it is unreadable, nothing is written and EIO
  // is reported.
  auto started = process_start_time(::getpid());
  DbSession session;
  if (!started || !session.ok()) {
    errno = EIO;
    return -1;
  }
  std::error_code ec;
  create_folders(run_dir() / "win", ec);
  WriteTransaction transaction(session.db());
  if (!transaction.ok()) {
    errno = EBUSY;
    return -1;
  }
  Statement insert(session.db(),
                   "INSERT INTO windows(class, title, pid, started) VALUES(?, ?, ?, ?)");
  insert.bind_text(1, class_name).bind_text(2, title).bind(3, ::getpid()).bind(
      4, static_cast<int64_t>(*started));
  if (!insert.run()) {
    errno = EIO;
    return -1;
  }
  // The id is known before commit, so listen can bind window_socket(id) while the row is still
  // invisible to others.
  id = sqlite3_last_insert_rowid(session.db());
  const int fd = listen(id, context);
  // errno is whatever listen left it as.
  if (fd < 0) return -1;  // rolled back
  // On a failed commit the row is gone, so the socket is closed and unlinked too, leaving no
  // socket without a row.
  if (!transaction.commit()) {
    ::close(fd);
    ::unlink(window_socket(id).c_str());
    errno = EBUSY;
    return -1;
  }
  return fd;
}

void unregister_window(int64_t id) {
  ::unlink(window_socket(id).c_str());
  DbSession session;
  if (!session.ok()) return;
  WriteTransaction transaction(session.db());
  if (!transaction.ok()) return;  // a later look-up finds the owner gone
  Statement remove(session.db(), "DELETE FROM windows WHERE id = ?");
  remove.bind(1, id);
  if (remove.run()) transaction.commit();
}

// Rows of dead owners are left out of the result even when deleting them fails.
std::vector<WindowEntry> live_windows() {
  DbSession session;
  if (!session.ok()) return {};
  std::vector<WindowEntry> live;
  std::vector<int64_t> gone;
  for (Row& row : all_rows(session.db())) {
    if (owner_runs(row)) {
      live.push_back(std::move(row.entry));
    } else {
      gone.push_back(row.entry.id);
    }
  }
  if (!gone.empty()) remove_rows(session.db(), gone);
  return live;
}

std::optional<WindowEntry> live_window(int64_t id) {
  // Scans the full list, so it prunes dead rows as well; returns nullopt when the id is absent or
  // its owner is gone.
  for (WindowEntry& entry : live_windows()) {
    if (entry.id == id) return std::move(entry);
  }
  return std::nullopt;
}

}  // namespace kelc::detail
