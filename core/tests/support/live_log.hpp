#pragma once
// Stores events the way the engine does (insert into the log, apply, one transaction per batch)
// so tests can compare live application with a rebuild of the same log.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "projection/apply.hpp"
#include "projection/rebuild.hpp"
#include "records/command.hpp"
#include "support/rows.hpp"

namespace corvanto::support {

using records::Json;

struct LiveLog {
  explicit LiveLog(SQLite::Database& conn) : conn(conn) {}

  // Builds the next event of the log (seq counts up from 1, createdAt one second apart).
  records::Event next(std::string type, Json payload, std::optional<std::string> order_id = {},
                      std::string business_date = "2025-03-01") {
    ++seq;
    records::Event e;
    e.epoch = 1;
    e.seq = seq;
    e.event_id = "ev-" + std::to_string(seq);
    e.command_id = "cmd-" + std::to_string(seq);
    e.type = std::move(type);
    e.business_date = std::move(business_date);
    e.order_id = std::move(order_id);
    e.payload = std::move(payload);
    e.created_at = fmt::format("2025-03-01T10:{:02}:{:02}.000Z", (seq / 60) % 60, seq % 60);
    return e;
  }

  // Inserts the event with its payload text as given (or the payload written out) and applies
  // it; rolls back on a projection error, as the engine does.
  std::expected<void, projection::ProjectionError> store(const records::Event& e,
                                                         std::optional<std::string> text = {}) {
    SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);
    insert(e, text ? *text : e.payload.dump());
    auto applied = projection::apply(conn, e);
    if (applied) tx.commit();
    return applied;
  }

  // Stores and expects success.
  records::Event add(std::string type, Json payload, std::optional<std::string> order_id = {},
                     std::string business_date = "2025-03-01") {
    auto e = next(std::move(type), std::move(payload), std::move(order_id),
                  std::move(business_date));
    auto applied = store(e);
    EXPECT_TRUE(applied) << (applied ? "" : applied.error().display());
    return e;
  }

  // Inserts into the log only, with no projection (a log the projection could not have taken).
  void insert(const records::Event& e, const std::string& payload_text) {
    SQLite::Statement q(conn,
                        "INSERT INTO order_events (epoch, seq, event_id, command_id, "
                        "business_date, type, v, order_id, actor_staff_id, device_id, payload, "
                        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'staff-1', 'dev-1', "
                        "?9, ?10)");
    q.bind(1, static_cast<std::int64_t>(e.epoch));
    q.bind(2, static_cast<std::int64_t>(e.seq));
    q.bind(3, e.event_id);
    q.bind(4, e.command_id);
    q.bind(5, e.business_date);
    q.bind(6, e.type);
    q.bind(7, e.v);
    if (e.order_id)
      q.bind(8, *e.order_id);
    else
      q.bind(8);
    q.bind(9, payload_text);
    q.bind(10, e.created_at);
    q.exec();
  }

  SQLite::Database& conn;
  std::int64_t seq = 0;
};

// Every row of the tables the projection writes, for comparing two databases; rows sorted, so
// that the order in which SQLite happens to return them does not count. The tables are the ones a
// rebuild empties and refills, so a table an arm starts to write is compared without a change
// here, the two label tables a rebuild replays over, and the grand totals and order number counts
// the rows' triggers keep.
inline std::vector<std::vector<std::string>> projected_rows(SQLite::Database& conn) {
  std::vector<std::string> tables = {"shelf_label_bindings", "price_labels_printed",
                                     "grand_totals", "order_number_counts"};
  tables.insert(tables.end(), projection::kProjectedTables.begin(),
                projection::kProjectedTables.end());
  std::vector<std::vector<std::string>> all;
  for (const auto& table : tables) {
    auto rows = support::rows(conn, "SELECT * FROM " + table);
    std::sort(rows.begin(), rows.end());
    all.push_back({table});
    for (auto& row : rows) all.push_back(std::move(row));
  }
  return all;
}

}  // namespace corvanto::support
