// The global atom table: machine-wide, in the machine database, so every
// process of the machine sees one table and updates it atomically. String
// atoms are 0xC000..0xFFFF and reference counted; integer atoms ("#123" or
// MAKEINTATOM values) stand for themselves.
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include <windows.h>

#include "c_boundary.h"
#include "machine_db.h"

namespace {

using kelc::detail::DbSession;
using kelc::detail::Statement;
using kelc::detail::WriteTransaction;

// Each export first parses its argument: integer atoms return at once and never touch the
// database, while text atoms are looked up in the global_atoms table, and adding one either raises
// its refs or inserts a new row inside a write transaction. GlobalDeleteAtom lowers refs and
// removes the row only once refs reaches zero, so each add needs a matching delete. Every export
// runs inside guarded, so a throw becomes the failure result with a last error.
constexpr ATOM kFirstStringAtom = 0xC000;
constexpr ATOM kLastStringAtom = 0xFFFF;
constexpr size_t kMaxAtomLength = 255;

enum class AtomKind { integer, text, invalid };

struct ParsedAtom {
  AtomKind kind = AtomKind::invalid;
  ATOM integer = 0;
  std::string_view text;
};

ParsedAtom parse(LPCSTR string) {
  const auto value = reinterpret_cast<uintptr_t>(string);
  // Pointer values below 0x10000 are MAKEINTATOM values. 0 and values in the string range are
  // rejected, so MAKEINTATOM(0xC001) is invalid rather than a lookup.
  if (value < 0x10000) {  // MAKEINTATOM
    if (value == 0 || value >= kFirstStringAtom) return {};
    return {AtomKind::integer, static_cast<ATOM>(value), {}};
  }
  const std::string_view text = string;
  if (text.empty() || text.size() > kMaxAtomLength) return {};
  // "#123" becomes integer atom 123, and "#0" or "#49152" (0xC000) is invalid. "#", "#12x" or a
  // number too large for unsigned do not parse to the end, so they fall through as text atoms
  // named as written.
  if (text.starts_with('#')) {
    unsigned number = 0;
    auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), number);
    if (error == std::errc() && end == text.data() + text.size()) {
      if (number == 0 || number >= kFirstStringAtom) return {};
      return {AtomKind::integer, static_cast<ATOM>(number), {}};
    }
  }
  return {AtomKind::text, 0, text};
}

std::optional<ATOM> find_atom(sqlite3* db, std::string_view name) {
  Statement query(db, "SELECT atom FROM global_atoms WHERE name = ?");
  query.bind_text(1, name);
  if (query.step() != SQLITE_ROW) return std::nullopt;
  return static_cast<ATOM>(query.column_int(0));
}

// The lowest atom number not in use, or nullopt when the table is full.
std::optional<ATOM> free_atom(sqlite3* db) {
  // The first choice is 0xC000 itself. Otherwise the query takes the smallest a+1 that is unused,
  // for a below 0xFFFF: with C000, C001 and C003 stored it yields C002. MIN is NULL when there is
  // no gap, meaning the table is full.
  Statement query(db,
                  "SELECT CASE WHEN NOT EXISTS (SELECT 1 FROM global_atoms WHERE atom = ?1) "
                  "THEN ?1 ELSE (SELECT MIN(a.atom + 1) FROM global_atoms a WHERE a.atom < ?2 "
                  "AND NOT EXISTS (SELECT 1 FROM global_atoms b WHERE b.atom = a.atom + 1)) END");
  query.bind(1, kFirstStringAtom).bind(2, kLastStringAtom);
  if (query.step() != SQLITE_ROW || query.column_is_null(0)) return std::nullopt;
  const int64_t atom = query.column_int(0);
  if (atom < kFirstStringAtom || atom > kLastStringAtom) return std::nullopt;
  return static_cast<ATOM>(atom);
}

}  // namespace

extern "C" {

KELC_HOST_API ATOM WINAPI GlobalAddAtomA(LPCSTR lpString) {
  return kelc::detail::guarded<ATOM>(0, [&]() -> ATOM {
    const ParsedAtom parsed = parse(lpString);
    if (parsed.kind == AtomKind::integer) return parsed.integer;
    if (parsed.kind == AtomKind::invalid) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    DbSession session;
    if (!session.ok()) {
      SetLastError(ERROR_GEN_FAILURE);
      return 0;
    }
    // The transaction makes the lookup and the increment or insert one step, so two processes
    // adding the same new name cannot both insert it.
    WriteTransaction transaction(session.db());
    if (!transaction.ok()) {
      SetLastError(ERROR_BUSY);
      return 0;
    }
    std::optional<ATOM> atom = find_atom(session.db(), parsed.text);
    if (atom) {
      Statement add(session.db(), "UPDATE global_atoms SET refs = refs + 1 WHERE atom = ?");
      add.bind(1, *atom);
      // A failed statement clears the atom so the check below reports ERROR_BUSY without
      // committing.
      if (!add.run()) atom.reset();
    } else if ((atom = free_atom(session.db()))) {
      Statement insert(session.db(), "INSERT INTO global_atoms(atom, name, refs) VALUES(?, ?, 1)");
      insert.bind(1, *atom).bind_text(2, parsed.text);
      if (!insert.run()) atom.reset();
    } else {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // the table is full
      return 0;
    }
    if (!atom || !transaction.commit()) {
      SetLastError(ERROR_BUSY);
      return 0;
    }
    return *atom;
  });
}

KELC_HOST_API ATOM WINAPI GlobalFindAtomA(LPCSTR lpString) {
  return kelc::detail::guarded<ATOM>(0, [&]() -> ATOM {
    const ParsedAtom parsed = parse(lpString);
    if (parsed.kind == AtomKind::integer) return parsed.integer;
    if (parsed.kind == AtomKind::invalid) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    DbSession session;
    if (!session.ok()) {
      SetLastError(ERROR_GEN_FAILURE);
      return 0;
    }
    // A single read needs no write transaction.
    if (auto atom = find_atom(session.db(), parsed.text)) return *atom;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  });
}

// 0 on success; the atom itself when it was not deleted.
KELC_HOST_API ATOM WINAPI GlobalDeleteAtom(ATOM nAtom) {
  // The failure value is nAtom itself, so a throw reports the atom as not deleted.
  return kelc::detail::guarded<ATOM>(nAtom, [&]() -> ATOM {
    // Integer atoms are never stored, so deleting one always succeeds. Atom 0 is the only invalid
    // value below the string range.
    if (nAtom < kFirstStringAtom) {
      if (nAtom != 0) return 0;  // integer atoms are not stored
      SetLastError(ERROR_INVALID_HANDLE);
      return nAtom;
    }
    DbSession session;
    if (!session.ok()) {
      SetLastError(ERROR_GEN_FAILURE);
      return nAtom;
    }
    WriteTransaction transaction(session.db());
    if (!transaction.ok()) {
      SetLastError(ERROR_BUSY);
      return nAtom;
    }
    Statement release(session.db(), "UPDATE global_atoms SET refs = refs - 1 WHERE atom = ?");
    release.bind(1, nAtom);
    if (!release.run()) {
      SetLastError(ERROR_BUSY);
      return nAtom;
    }
    // When no row changed, the atom is not in the table.
    if (sqlite3_changes(session.db()) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nAtom;
    }
    // A name added twice has refs 2: the first delete leaves refs 1 and keeps the row, and only
    // the second delete removes it.
    Statement remove(session.db(), "DELETE FROM global_atoms WHERE atom = ? AND refs <= 0");
    remove.bind(1, nAtom);
    if (!remove.run() || !transaction.commit()) {
      SetLastError(ERROR_BUSY);
      return nAtom;
    }
    return 0;
  });
}

}  // extern "C"
