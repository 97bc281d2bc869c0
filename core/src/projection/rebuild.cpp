#include "projection/rebuild.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include "db/db.hpp"
#include "db/migrations.hpp"
#include "db/schema.hpp"
#include "db/statement_cache.hpp"
#include "projection/replay.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace corvanto::projection {

const std::vector<std::string> kProjectedTables = {
    "customers",         "reservation_resources",  "reservations",     "order_deliveries",
    "pre_order_deposits", "pre_order_lines",       "pre_orders",       "shifts",
    "loyalty_members",   "loyalty_entries",        "loyalty_holds",    "purchase_receipts",
    "purchase_orders",   "purchasing_suppliers",   "stock_movements",  "stock_units",
    "external_order_picking", "external_orders",   "cash_movements",   "register_sessions",
    "refunds",           "return_lines",           "returns",          "tenders",
    "kds_ticket_items",  "kds_tickets",            "ticket_flags",     "kiosk_pause",
    "write_offs",        "voids",                  "comps",            "discounts",
    "order_charges",     "check_lines",            "checks",           "order_item_modifiers",
    "order_items",       "orders",                 "tender_tips",      "loyalty_day_units",
    "kiosk_unpaid_orders", "kiosk_unpaid_counts", "kiosk_maintenance_latest",
};

namespace {

auto rebuild_log() { return util::logger("corvanto_pos_core::projection"); }

// The log's query on SQLite's own interface, read a row at a time into an event and its payload
// text; it fails as SQLiteCpp would.
class LogRows {
 public:
  LogRows(SQLite::Database& conn, const char* order_by) : db_(conn.getHandle()) {
    const std::string sql = std::string(
                                "SELECT epoch, seq, event_id, command_id, business_date, type, v, "
                                "order_id, payload, created_at FROM order_events ORDER BY ") +
                            order_by;
    const int prepared = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt_, nullptr);
    if (prepared != SQLITE_OK) throw SQLite::Exception(db_, prepared);
  }
  ~LogRows() { sqlite3_finalize(stmt_); }
  LogRows(const LogRows&) = delete;
  LogRows& operator=(const LogRows&) = delete;

  // The next row into `event`, reusing its buffers, all but the payload, which stays here until
  // the next row for Replay::apply_stored. False at the end of the log.
  db::Result<bool> next(records::Event& event) {
    const int stepped = sqlite3_step(stmt_);
    if (stepped == SQLITE_DONE) return false;
    if (stepped != SQLITE_ROW) throw SQLite::Exception(db_, stepped);
    TRY(read_row(event));
    return true;
  }

  std::string_view payload() const { return payload_; }

 private:
  // Each column is looked at once, its text copied straight from SQLite's buffer. Through SQLite's
  // own interface, one call per column: a SQLiteCpp column object, or a column call per type,
  // text and length, each takes the connection's lock and costs more than copying the value. The
  // rebuild has the connection to itself, so reading the values unlocked is safe.
  db::Result<void> read_row(records::Event& event) {
    std::int64_t number[3];
    for (int i = 0; i < 3; ++i) {
      static constexpr int kNumberColumn[3] = {0, 1, 6};
      sqlite3_value* value = sqlite3_column_value(stmt_, kNumberColumn[i]);
      if (sqlite3_value_type(value) != SQLITE_INTEGER) return wrong_type(kNumberColumn[i]);
      number[i] = sqlite3_value_int64(value);
    }
    if (number[2] < INT32_MIN || number[2] > INT32_MAX)
      return std::unexpected(db::Error::other(fmt::format("v {} is out of range", number[2])));
    event.epoch = number[0];
    event.seq = number[1];
    event.v = static_cast<std::int32_t>(number[2]);

    enum Text {
      kEventId, kCommandId, kBusinessDate, kType, kOrderId, kPayload, kCreatedAt, kTexts
    };
    static constexpr int kTextColumn[kTexts] = {2, 3, 4, 5, 7, 8, 9};
    std::string_view text[kTexts];
    bool has_order_id = false;
    for (int t = 0; t < kTexts; ++t) {
      sqlite3_value* value = sqlite3_column_value(stmt_, kTextColumn[t]);
      const int type = sqlite3_value_type(value);
      if (t == kOrderId && type == SQLITE_NULL) continue;
      if (type != SQLITE_TEXT) return wrong_type(kTextColumn[t]);
      if (t == kOrderId) has_order_id = true;
      // The text before its length, as SQLite asks.
      const auto* chars = reinterpret_cast<const char*>(sqlite3_value_text(value));
      if (!chars) return std::unexpected(db::Error::other("out of memory reading the log"));
      text[t] = std::string_view(chars, static_cast<std::size_t>(sqlite3_value_bytes(value)));
    }
    event.event_id.assign(text[kEventId]);
    event.command_id.assign(text[kCommandId]);
    event.business_date.assign(text[kBusinessDate]);
    event.type.assign(text[kType]);
    if (!has_order_id)
      event.order_id.reset();
    else if (event.order_id)
      event.order_id->assign(text[kOrderId]);
    else
      event.order_id.emplace(text[kOrderId]);
    payload_.assign(text[kPayload]);
    event.created_at.assign(text[kCreatedAt]);
    return {};
  }

  std::unexpected<db::Error> wrong_type(int index) const {
    static constexpr const char* kTypeName[] = {"?", "Integer", "Real", "Text", "Blob", "Null"};
    return std::unexpected(db::Error::other(
        fmt::format("Invalid column type {} at index: {}, name: {}",
                    kTypeName[sqlite3_column_type(stmt_, index)], index,
                    sqlite3_column_name(stmt_, index))));
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::string payload_;
};

// The whole log is replayed in one transaction: with SQLite's small default page cache the
// changed pages spill to the journal and are read back over and over. A larger cache while the
// read tables are written keeps them in memory (the log's pages, read once and never changed,
// are the ones it lets go); the connection's own size comes back after.
class LargerCache {
 public:
  explicit LargerCache(SQLite::Database& conn) : conn_(conn) {
    auto pages = db::guard([&] { return conn_.execAndGet("PRAGMA cache_size").getInt64(); });
    if (!pages) return;
    restore_ = "PRAGMA cache_size = " + std::to_string(*pages);
    conn_.tryExec("PRAGMA cache_size = -262144");  // KiB: 256 MiB
  }
  ~LargerCache() {
    if (!restore_.empty()) conn_.tryExec(restore_);
  }
  LargerCache(const LargerCache&) = delete;
  LargerCache& operator=(const LargerCache&) = delete;

 private:
  SQLite::Database& conn_;
  std::string restore_;
};

// Applies the log's rows in the order given, as they are read: the arms never write the log, so
// the query reads nothing being written. In the table's own row order, which spares walking the
// key's index and fetching every row through it, the pass gives up (nullopt) on a row that is not
// after the one before it in (epoch, seq), the log's order, or that cannot be read, so that the
// failure named is the first in the log.
std::expected<std::optional<RebuildReport>, ProjectionError> replay_pass(SQLite::Database& conn,
                                                                         bool in_row_order) {
  return db::guard([&]() -> std::expected<std::optional<RebuildReport>, ProjectionError> {
    RebuildReport report;
    Replay replay(conn);
    replay.keep_kiosk_counts(false);  // counted once after the replay, with the other sums
    replay.hold_tickets(true);
    LogRows rows(conn, in_row_order ? "rowid" : "epoch, seq");
    records::Event event;
    std::optional<std::pair<std::int64_t, std::int64_t>> previous;
    while (true) {
      auto more = rows.next(event);
      if (!more && in_row_order) return std::nullopt;
      if (!TRY(std::move(more))) {
        TRY(replay.write_held_ticket());
        break;
      }
      const std::pair position{event.epoch, event.seq};
      if (in_row_order && previous && !(*previous < position)) return std::nullopt;
      previous = position;

      auto applied = replay.apply_stored(event, rows.payload());
      if (applied) {
        ++report.applied;
        continue;
      }
      if (std::holds_alternative<ProjectionError::Db>(applied.error().cause))
        return std::unexpected(std::move(applied).error());
      std::string reason = applied.error().display();
      rebuild_log()->warn("rebuild: skipping unreadable event \u2014 {}", reason);
      ++report.skipped;
      auto& skipped = report.skipped_by_type;
      auto entry = std::find_if(skipped.begin(), skipped.end(),
                                [&](const SkippedKind& k) { return k.event_type == event.type; });
      if (entry != skipped.end())
        ++entry->count;
      else
        skipped.push_back({event.type, 1, std::move(reason)});
    }
    return report;
  });
}

std::expected<RebuildReport, ProjectionError> replay_log(SQLite::Database& conn) {
  TRY(clear_projections(conn));
  if (auto report = TRY(replay_pass(conn, /*in_row_order=*/true))) return std::move(*report);
  // What the first pass applied is emptied again and the whole log replayed in its own order.
  rebuild_log()->info(
      "rebuild: replaying the log again in (epoch, seq) order: its rows are not stored in that "
      "order, or one of them cannot be read");
  TRY(clear_projections(conn));
  return std::move(*TRY(replay_pass(conn, /*in_row_order=*/false)));
}

// The reads the arms make in other areas (the stock a line holds, an order's lines) keep their
// statements on the connection while the engine works on it; a rebuild run outside the engine
// keeps them for its own length, or every event would prepare them again. They are finalized
// before the schema changes that follow the replay.
std::expected<RebuildReport, ProjectionError> replay_with_kept_statements(SQLite::Database& conn) {
  if (db::ActiveStatements::for_connection(conn)) return replay_log(conn);
  db::StatementCache statements;
  const db::ActiveStatements kept(conn, statements);
  return replay_log(conn);
}

// The indexes only the screens read: while the whole log is replayed each would take a b-tree
// write per row written (and two per status change), where building it once at the end sorts its
// entries in one go. Dropped inside the rebuild's transaction; their stored definitions are
// handed back for making them again.
db::Result<std::vector<std::string>> drop_screens_only_indexes(SQLite::Database& conn) {
  return db::guard([&] {
    std::vector<std::string> definitions;
    SQLite::Statement q(conn, "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?1");
    for (const auto& index : db::schema::indexes()) {
      if (!index.screens_only) continue;
      const std::string name(index.name);
      q.bind(1, name);
      const bool stored = q.executeStep() && !q.getColumn(0).isNull();
      if (stored) definitions.push_back(q.getColumn(0).getString());
      q.reset();  // before the schema changes
      if (stored) conn.exec("DROP INDEX " + name);  // a compiled-in name, not outside input
    }
    return definitions;
  });
}

// Wide indexes the arms read only by their leading column, each with the narrow index that
// serves the arms while the log is replayed: a line's status or total, which the wide index of an
// order's lines carries, changes many times per line, and every change would move its entry.
// The wide one is made once at the end, from the rows as they stand.
struct NarrowedIndex {
  const char* name;
  const char* stand_in;  // the narrow index's name
  const char* stand_in_sql;
};
constexpr NarrowedIndex kNarrowedIndexes[] = {
    {"idx_order_items_order", "rebuild_order_items_order",
     "CREATE INDEX rebuild_order_items_order ON order_items (order_id)"},
};

// The wide indexes dropped and their stand-ins made, inside the rebuild's transaction; their
// stored definitions are handed back for making them again.
db::Result<std::vector<std::string>> narrow_wide_indexes(SQLite::Database& conn) {
  return db::guard([&] {
    std::vector<std::string> definitions;
    SQLite::Statement q(conn, "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?1");
    for (const auto& index : kNarrowedIndexes) {
      q.bind(1, index.name);
      const bool stored = q.executeStep() && !q.getColumn(0).isNull();
      if (stored) definitions.push_back(q.getColumn(0).getString());
      q.reset();  // before the schema changes
      if (!stored) continue;
      conn.exec(std::string("DROP INDEX ") + index.name);  // compiled-in names
      conn.exec(index.stand_in_sql);
    }
    return definitions;
  });
}

db::Result<void> drop_stand_ins(SQLite::Database& conn) {
  return db::guard([&] {
    for (const auto& index : kNarrowedIndexes)
      conn.exec(std::string("DROP INDEX IF EXISTS ") + index.stand_in);
  });
}

db::Result<void> create_indexes(SQLite::Database& conn,
                                const std::vector<std::string>& definitions) {
  return db::guard([&] {
    for (const auto& sql : definitions) conn.exec(sql);
  });
}

}  // namespace

db::Result<void> clear_projections(SQLite::Database& conn) {
  return db::guard([&] {
    for (const auto& table : kProjectedTables) conn.exec("DELETE FROM " + table);
  });
}

std::expected<RebuildReport, ProjectionError> rebuild(SQLite::Database& conn) {
  // A promoted master's log holds only what streamed after the snapshot it was promoted on; a
  // replay of it would empty every table the snapshot filled.
  if (TRY(db::log_baseline(conn)))
    return std::unexpected(ProjectionError(db::Error::other("this venue's log starts at a snapshot")));
  std::optional<LargerCache> larger_cache;  // given back after the commit
  TRY(db::guard([&] { conn.exec("BEGIN IMMEDIATE"); }));
  larger_cache.emplace(conn);
  auto report = [&]() -> std::expected<RebuildReport, ProjectionError> {
    const auto deferred = TRY(drop_screens_only_indexes(conn));
    const auto narrowed = TRY(narrow_wide_indexes(conn));
    // The sums the triggers keep are counted once from the rows written, not redone per row.
    TRY(db::drop_kept_sums_triggers(conn));
    auto replayed = TRY(replay_with_kept_statements(conn));
    TRY(drop_stand_ins(conn));
    TRY(create_indexes(conn, narrowed));
    TRY(db::refill_kept_sums(conn));
    TRY(create_indexes(conn, deferred));
    return replayed;
  }();
  if (report) {
    if (auto committed = db::guard([&] { conn.exec("COMMIT"); }); !committed)
      report = std::unexpected(ProjectionError(std::move(committed).error()));
  }
  if (!report) conn.tryExec("ROLLBACK");  // a failed rollback leaves nothing more to do
  return report;
}

}  // namespace corvanto::projection
