// The snapshot: every replicated table, row by row from its statement into the body.
#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include "engine/reference/kiosk_cut.hpp"
#include "engine/reference/body.hpp"
#include "engine/reference/reference.hpp"
#include "engine/reference/screens.hpp"
#include "records/json_text.hpp"
#include "util/try.hpp"

namespace corvanto::engine {

namespace {

using records::Json;

// A role's cut of a snapshot's tables, over the tables as one JSON object; none: the whole copy.
using TablesCut = std::function<void(Json&)>;

TablesCut tables_cut(std::string_view role) {
  if (role == "kds" || role == "display")
    return [role = std::string(role)](Json& tables) { screens::withhold_snapshot(role, tables); };
  if (role == "kiosk") return [](Json& tables) { kiosk::withhold_snapshot(tables); };
  return {};
}

// What a cut does to one table: the cuts only ever empty a table or set columns to null, so
// running the cut once over a probe row with every column filled shows both, and the rows
// themselves never become JSON values.
struct TableCut {
  bool emptied = false;
  std::vector<bool> blanked;  // by the statement's column index
};

TableCut probe_table_cut(const TablesCut& cut, std::string_view table,
                   const std::vector<std::string>& columns) {
  TableCut result{false, std::vector<bool>(columns.size(), false)};
  if (!cut) return result;
  Json row = Json::object();
  for (const auto& column : columns) row[column] = 0;
  Json tables = Json::object();
  tables[std::string(table)] = Json::array({std::move(row)});
  cut(tables);
  const Json& rows = tables[std::string(table)];
  if (!rows.is_array() || rows.empty() || !rows[0].is_object()) {
    result.emptied = true;
    return result;
  }
  for (std::size_t i = 0; i < columns.size(); ++i) {
    auto it = rows[0].find(columns[i]);
    result.blanked[i] = it == rows[0].end() || it->is_null();
  }
  return result;
}

// Whether the table's first column alone is a unique key under its own collation: then no two
// rows with a value there tie, and ordering by it alone gives the order by it and the second.
bool first_column_unique(sqlite3* conn, std::string_view table, const char* column) {
  const char* collation = nullptr;
  if (sqlite3_table_column_metadata(conn, "main", std::string(table).c_str(), column, nullptr, &collation, nullptr,
                                    nullptr, nullptr) != SQLITE_OK || collation == nullptr)
    return false;
  // The table name is one of the fixed list, never outside input.
  const std::string sql = fmt::format(
      "SELECT count(*) FROM pragma_index_list('{0}') AS l WHERE l.\"unique\" = 1 AND l.partial = 0 "
      "AND (SELECT count(*) FROM pragma_index_xinfo(l.name) WHERE key = 1) = 1 "
      "AND EXISTS (SELECT 1 FROM pragma_index_xinfo(l.name) WHERE key = 1 AND name = ?1 AND coll = ?2 COLLATE NOCASE)",
      table);
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &prepared, nullptr) != SQLITE_OK) {
    sqlite3_finalize(prepared);
    return false;
  }
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> raw(prepared, &sqlite3_finalize);
  sqlite3_bind_text(prepared, 1, column, -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(prepared, 2, collation, -1, SQLITE_TRANSIENT);
  return sqlite3_step(prepared) == SQLITE_ROW && sqlite3_column_int(prepared, 0) > 0;
}

std::string sql_name(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

using Prepared = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

Prepared prepare(SQLite::Database& conn, const std::string& sql) {
  sqlite3_stmt* prepared = nullptr;
  if (const int rc = sqlite3_prepare_v2(conn.getHandle(), sql.c_str(), -1, &prepared, nullptr); rc != SQLITE_OK) {
    sqlite3_finalize(prepared);
    throw SQLite::Exception(conn.getHandle(), rc);
  }
  return Prepared(prepared, &sqlite3_finalize);
}

// The statements that read a table's rows in the body's order: by the first column, ties by the
// second. When the first column is a unique key only rows without a value there can tie: those
// come first (NULL sorts first), then the rest by the key alone, which the key's index gives
// without sorting each row again for the second column.
std::vector<Prepared> row_statements(SQLite::Database& conn, std::string_view table) {
  // The table name is one of the fixed list, never outside input.
  std::vector<Prepared> statements;
  statements.push_back(prepare(conn, fmt::format("SELECT * FROM {} ORDER BY 1, 2", table)));
  sqlite3_stmt* probe = statements.front().get();
  if (sqlite3_column_count(probe) < 2) return statements;
  const std::string first = sqlite3_column_name(probe, 0);
  if (!first_column_unique(conn.getHandle(), table, first.c_str())) return statements;
  statements.clear();
  statements.push_back(prepare(conn, fmt::format("SELECT * FROM {} WHERE {} IS NULL ORDER BY 2", table, sql_name(first))));
  statements.push_back(prepare(conn, fmt::format("SELECT * FROM {} WHERE {} IS NOT NULL ORDER BY 1", table, sql_name(first))));
  return statements;
}

// Writes "[row,...]" for one table; false when the sink stopped the body.
db::Result<bool> write_snapshot_table(SQLite::Database& conn, std::string_view table, const TablesCut& cut,
                             reference::BodyWriter& body) {
  return db::guard([&]() -> bool {
    // The statements are stepped and read through SQLite's own calls: a snapshot reads millions of
    // cells, and the wrapper's column objects cost more than the reads themselves.
    const std::vector<Prepared> statements = row_statements(conn, table);
    sqlite3_stmt* const head = statements.front().get();
    const int count = sqlite3_column_count(head);
    std::vector<std::string> columns;
    columns.reserve(count);
    for (int i = 0; i < count; ++i) columns.emplace_back(sqlite3_column_name(head, i));
    const TableCut table_cut = probe_table_cut(cut, table, columns);
    std::string& out = body.out();
    out += '[';
    if (table_cut.emptied) {
      out += ']';
      return body.pass_on_when_full();
    }
    // Members in byte order of the column names; each key written once, ahead of the rows.
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::ranges::sort(order, [&](int a, int b) { return columns[a] < columns[b]; });
    std::vector<std::string> keys(count);
    for (int i = 0; i < count; ++i) {
      records::append_string(keys[i], columns[order[i]]);
      keys[i] += ':';
      keys[i].insert(0, i == 0 ? "{" : ",");
    }
    bool first_row = true;
    for (const auto& statement : statements) {
      sqlite3_stmt* const prepared = statement.get();
      for (;;) {
        const int rc = sqlite3_step(prepared);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) throw SQLite::Exception(conn.getHandle(), rc);
        if (!first_row) out += ',';
        first_row = false;
        for (int i = 0; i < count; ++i) {
          out += keys[i];
          if (table_cut.blanked[order[i]])
            out += "null";
          else
            reference::append_cell(out, prepared, order[i]);
        }
        out += count == 0 ? "{}" : "}";
        if (!body.pass_on_when_full()) return false;
      }
    }
    out += ']';
    return body.pass_on_when_full();
  });
}

}  // namespace

Result<reference::Streamed> VenueCopies::snapshot(const reference::ChunkSink& sink) {
  return snapshot_for("terminal", sink);
}

Result<reference::Streamed> VenueCopies::snapshot_for(std::string_view role,
                                                 const reference::ChunkSink& sink) {
  ReadView view = TRY(read_view());
  const TablesCut cut = tables_cut(role);
  std::vector<std::string_view> tables(reference::kReplicatedTables.begin(),
                                       reference::kReplicatedTables.end());
  std::ranges::sort(tables);

  reference::BodyWriter body(sink);
  fmt::format_to(std::back_inserter(body.out()), R"({{"epoch":{},"seq":{},"tables":{{)", view.epoch,
                 view.seq);
  bool first = true;
  for (std::string_view table : tables) {
    if (!first) body.out() += ',';
    first = false;
    records::append_string(body.out(), table);
    body.out() += ':';
    if (!TRY(write_snapshot_table(view.conn, table, cut, body))) return reference::Streamed::stopped;
  }
  body.out() += "}}";
  body.pass_on();
  return body.outcome();
}

}  // namespace corvanto::engine
