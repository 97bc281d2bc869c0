#pragma once
// Reading one column of a result row into a view record. A read returns all of its rows or an
// error, so a NULL or a wrongly typed value where the record needs a value throws; the read's
// db::guard turns that into its error.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "db/error.hpp"
#include "records/codec.hpp"

namespace corvanto::queries::row {

std::string text(const SQLite::Statement& q, int column);
std::optional<std::string> opt_text(const SQLite::Statement& q, int column);
std::int64_t int64(const SQLite::Statement& q, int column);
std::optional<std::int64_t> opt_int64(const SQLite::Statement& q, int column);
// An integer column read as a flag: true when it is not 0.
bool flag(const SQLite::Statement& q, int column);

// A record kept as JSON text in a column; none for no text or text that does not read as one
// (stored text is shown when it can be, never a reason to fail the read).
template <class T>
std::optional<T> stored(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto read = records::read_text<T>(*text);
  if (!read) return std::nullopt;
  return std::move(*read);
}

// Every row `sql` selects, its parameters ?1, ?2, … bound from `params` in order, each read by
// `read` (a row → its value), under db::guard: a throw while preparing, binding, stepping or
// reading is the read's error.
template <class Read, class... Params>
auto all(SQLite::Database& conn, const std::string& sql, Read read, const Params&... params) {
  using Value = std::remove_cvref_t<std::invoke_result_t<Read&, const SQLite::Statement&>>;
  return db::guard([&] {
    SQLite::Statement q(conn, sql);
    [[maybe_unused]] int at = 1;
    (q.bind(at++, params), ...);
    std::vector<Value> out;
    while (q.executeStep()) out.push_back(read(q));
    return out;
  });
}

// Every row a statement kept beyond this read selects (one of the engine's kept statements, or
// one run again for each parent): reset, bound by `bind` (a statement → nothing), each row read by
// `read`, and reset again after, on a throw too, so that it holds no read open. Runs under the
// caller's db::guard, which also covers getting the statement: a throw here is the read's error.
template <class Bind, class Read>
auto all(SQLite::Statement& q, Bind bind, Read read) {
  using Value = std::remove_cvref_t<std::invoke_result_t<Read&, SQLite::Statement&>>;
  struct ResetAfter {
    SQLite::Statement& q;
    ~ResetAfter() { q.tryReset(); }
  } after{q};
  q.tryReset();
  bind(q);
  std::vector<Value> out;
  while (q.executeStep()) out.push_back(read(q));
  return out;
}

}  // namespace corvanto::queries::row
