#include "projection/rebuild.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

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
    "order_items",       "orders",
};

namespace {

auto rebuild_log() { return util::logger("corvanto_pos_core::projection"); }

// The whole log as read, before anything is applied. Each row's texts are packed into large
// blocks with their lengths in a small fixed header, so a million events cost little more than
// their stored bytes; the payload is read only when its event is applied.
class StoredLog {
 public:
  enum Text { kEventId, kCommandId, kBusinessDate, kType, kOrderId, kPayload, kCreatedAt, kTexts };

  struct Row {
    std::int64_t epoch;
    std::int64_t seq;
    const char* text;  // the texts back to back, in Text order
    std::uint32_t length[kTexts];
    std::int32_t v;
    bool has_order_id;
  };

  void reserve(std::size_t rows) { rows_.reserve(rows); }

  // Each column is looked at once, its text copied straight from SQLite's buffer. Through SQLite's
  // own interface, one call per column: a SQLiteCpp column object, or a column call per type,
  // text and length, each takes the connection's lock and costs more than copying the value. The
  // rebuild has the connection to itself, so reading the values unlocked is safe.
  db::Result<void> read_row(sqlite3_stmt* stmt) {
    Row row{};
    static constexpr int kTextColumn[kTexts] = {2, 3, 4, 5, 7, 8, 9};
    std::int64_t number[3];
    for (int i = 0; i < 3; ++i) {
      static constexpr int kNumberColumn[3] = {0, 1, 6};
      sqlite3_value* value = sqlite3_column_value(stmt, kNumberColumn[i]);
      if (sqlite3_value_type(value) != SQLITE_INTEGER) return wrong_type(stmt, kNumberColumn[i]);
      number[i] = sqlite3_value_int64(value);
    }
    row.epoch = number[0];
    row.seq = number[1];
    const std::int64_t v = number[2];
    if (v < INT32_MIN || v > INT32_MAX)
      return std::unexpected(db::Error::other(fmt::format("v {} is out of range", v)));
    row.v = static_cast<std::int32_t>(v);

    const unsigned char* text[kTexts] = {};
    std::size_t total = 0;
    for (int t = 0; t < kTexts; ++t) {
      sqlite3_value* value = sqlite3_column_value(stmt, kTextColumn[t]);
      const int type = sqlite3_value_type(value);
      if (t == kOrderId && type == SQLITE_NULL) continue;
      if (type != SQLITE_TEXT) return wrong_type(stmt, kTextColumn[t]);
      if (t == kOrderId) row.has_order_id = true;
      text[t] = sqlite3_value_text(value);  // before its length, as SQLite asks
      if (!text[t]) return std::unexpected(db::Error::other("out of memory reading the log"));
      row.length[t] = static_cast<std::uint32_t>(sqlite3_value_bytes(value));
      total += row.length[t];
    }
    char* out = allocate(total);
    row.text = out;
    for (int t = 0; t < kTexts; ++t) {
      if (row.length[t] == 0) continue;
      std::memcpy(out, text[t], row.length[t]);
      out += row.length[t];
    }
    rows_.push_back(row);
    return {};
  }

  const std::vector<Row>& rows() const { return rows_; }

  // By (epoch, seq), which the log keeps unique; rows read in that order already stay as they are.
  void sort() {
    auto before = [](const Row& a, const Row& b) {
      return a.epoch != b.epoch ? a.epoch < b.epoch : a.seq < b.seq;
    };
    if (!std::is_sorted(rows_.begin(), rows_.end(), before))
      std::sort(rows_.begin(), rows_.end(), before);
  }

  // Fills `event` from a row, reusing its buffers, all but the payload, whose stored text comes
  // back for Replay::apply_stored.
  static std::string_view fill(const Row& row, records::Event& event) {
    std::string_view text[kTexts];
    const char* at = row.text;
    for (int t = 0; t < kTexts; ++t) {
      text[t] = std::string_view(at, row.length[t]);
      at += row.length[t];
    }
    event.epoch = row.epoch;
    event.seq = row.seq;
    event.event_id.assign(text[kEventId]);
    event.command_id.assign(text[kCommandId]);
    event.business_date.assign(text[kBusinessDate]);
    event.type.assign(text[kType]);
    event.v = row.v;
    if (!row.has_order_id)
      event.order_id.reset();
    else if (event.order_id)
      event.order_id->assign(text[kOrderId]);
    else
      event.order_id.emplace(text[kOrderId]);
    event.created_at.assign(text[kCreatedAt]);
    return text[kPayload];
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;

  static std::unexpected<db::Error> wrong_type(sqlite3_stmt* stmt, int index) {
    static constexpr const char* kTypeName[] = {"?", "Integer", "Real", "Text", "Blob", "Null"};
    return std::unexpected(db::Error::other(
        fmt::format("Invalid column type {} at index: {}, name: {}",
                    kTypeName[sqlite3_column_type(stmt, index)], index,
                    sqlite3_column_name(stmt, index))));
  }

  char* allocate(std::size_t size) {
    if (size > kBlock / 4) {
      big_.push_back(std::make_unique_for_overwrite<char[]>(size ? size : 1));
      return big_.back().get();
    }
    if (blocks_.empty() || used_ + size > kBlock) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
      used_ = 0;
    }
    char* out = blocks_.back().get() + used_;
    used_ += size;
    return out;
  }

  std::vector<Row> rows_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::unique_ptr<char[]>> big_;
  std::size_t used_ = 0;
};

// The log's query on SQLite's own interface, which read_row needs; it fails as SQLiteCpp would.
class LogQuery {
 public:
  LogQuery(SQLite::Database& conn, const std::string& sql) : db_(conn.getHandle()) {
    const int prepared = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt_, nullptr);
    if (prepared != SQLITE_OK) throw SQLite::Exception(db_, prepared);
  }
  ~LogQuery() { sqlite3_finalize(stmt_); }
  LogQuery(const LogQuery&) = delete;
  LogQuery& operator=(const LogQuery&) = delete;

  bool step() {
    const int stepped = sqlite3_step(stmt_);
    if (stepped == SQLITE_ROW) return true;
    if (stepped == SQLITE_DONE) return false;
    throw SQLite::Exception(db_, stepped);
  }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

db::Result<StoredLog> read_log_rows(SQLite::Database& conn, const char* order_by) {
  return db::guard([&]() -> db::Result<StoredLog> {
    StoredLog stored;
    {
      SQLite::Statement count(conn, "SELECT count(*) FROM order_events");
      if (count.executeStep()) stored.reserve(static_cast<std::size_t>(count.getColumn(0).getInt64()));
    }
    LogQuery q(conn, std::string("SELECT epoch, seq, event_id, command_id, business_date, type, "
                                 "v, order_id, payload, created_at FROM order_events ORDER BY ") +
                         order_by);
    while (q.step()) TRY(stored.read_row(q.get()));
    return stored;
  });
}

// The log in (epoch, seq) order, its primary key. The table is read in its own row order and
// sorted here, which spares walking the key's index and fetching every row through it. A row that
// cannot be read is looked for again in log order, so the failure named is the first in the log.
db::Result<StoredLog> read_log(SQLite::Database& conn) {
  auto stored = read_log_rows(conn, "rowid");
  if (!stored) return read_log_rows(conn, "epoch, seq");
  stored->sort();
  return stored;
}

// The whole log is replayed in one transaction: with SQLite's small default page cache the
// changed pages spill to the journal and are read back over and over. A larger cache while the
// read tables are written keeps them in memory; the connection's own size comes back after.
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

// The cache is made larger only once the log has been read: reading through it would fill it
// with the log's pages, each a fresh allocation, only to push them out for the read tables'.
std::expected<RebuildReport, ProjectionError> replay_log(SQLite::Database& conn,
                                                         std::optional<LargerCache>& larger_cache) {
  // Read to the end before the first write, so the replay query never reads rows being written.
  const StoredLog stored = TRY(read_log(conn));
  larger_cache.emplace(conn);
  TRY(clear_projections(conn));

  RebuildReport report;
  Replay replay(conn);
  records::Event event;
  for (const auto& row : stored.rows()) {
    auto applied = replay.apply_stored(event, StoredLog::fill(row, event));
    if (applied) {
      ++report.applied;
      continue;
    }
    if (std::holds_alternative<ProjectionError::Db>(applied.error().cause))
      return std::unexpected(std::move(applied).error());
    const std::string reason = applied.error().display();
    rebuild_log()->warn("rebuild: skipping unreadable event \u2014 {}", reason);
    ++report.skipped;
    auto entry = std::find_if(report.skipped_by_type.begin(), report.skipped_by_type.end(),
                              [&](const SkippedKind& k) { return k.event_type == event.type; });
    if (entry != report.skipped_by_type.end())
      ++entry->count;
    else
      report.skipped_by_type.push_back({event.type, 1, reason});
  }
  return report;
}

}  // namespace

db::Result<void> clear_projections(SQLite::Database& conn) {
  return db::guard([&] {
    for (const auto& table : kProjectedTables) conn.exec("DELETE FROM " + table);
  });
}

std::expected<RebuildReport, ProjectionError> rebuild(SQLite::Database& conn) {
  std::optional<LargerCache> larger_cache;  // given back after the commit
  TRY(db::guard([&] { conn.exec("BEGIN IMMEDIATE"); }));
  auto report = replay_log(conn, larger_cache);
  if (report) {
    if (auto committed = db::guard([&] { conn.exec("COMMIT"); }); !committed)
      report = std::unexpected(ProjectionError(std::move(committed).error()));
  }
  if (!report) conn.tryExec("ROLLBACK");  // a failed rollback leaves nothing more to do
  return report;
}

}  // namespace corvanto::projection
