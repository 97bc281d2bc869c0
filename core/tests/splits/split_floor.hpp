#pragma once
// A till for the split and type-change tests. Lines, discounts and payments that other commands
// make are laid down as their stored events through the running engine (the kind "test.events"
// returns the events its payload lists), so every row is in the log and a rebuild can be compared
// with live application. Everything else goes through the real dispatcher.
#include <filesystem>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "engine/dispatch.hpp"
#include "orders/till.hpp"
#include "projection/rebuild.hpp"
#include "queries/order_totals.hpp"
#include "support/live_log.hpp"
#include "support/menu.hpp"

namespace corvanto::split_floor {

using records::Json;

inline Json ring_line(const std::string& id, std::int64_t qty, std::int64_t total,
                      Json extra = Json::object()) {
  Json p = {{"orderItemId", id}, {"catalogItemId", "soup"}, {"brand", "main"},
            {"name", "Soup"},    {"nameI18n", ""},          {"qty", qty},
            {"unitPriceMinor", qty > 0 ? total / qty : total}, {"lineTotalMinor", total},
            {"vatBp", 1000},     {"modifiers", Json::array()}};
  p.update(extra);
  return p;
}

inline Json charge(const std::string& id, const std::string& basis, std::int64_t amount,
                   Json extra = Json::object()) {
  Json c = {{"chargeId", id}, {"label", "Service " + id}, {"kind", "charge"}, {"basis", basis},
            {"appliesToFixedCharges", false}, {"removalRequiresApproval", false}};
  if (basis == "percent")
    c["percentBp"] = amount;
  else
    c["amountMinor"] = amount;
  c.update(extra);
  return c;
}

class SplitFloor : public orders_till::Till {
 public:
  SplitFloor() {
    start_engine([](engine::Context& ctx) -> engine::Result<engine::Drafts> {
      if (ctx.command.type != "test.events") return engine::validate(ctx);
      engine::Drafts drafts;
      for (const auto& e : ctx.command.payload.at("events"))
        drafts.push_back({e.at("type").get<std::string>(), e.at("orderId").get<std::string>(),
                          e.at("payload")});
      return drafts;
    });
  }

  // Soup is 10 % eaten in and 5 % to go; bread is 10 % either way.
  void store_soup_and_bread() {
    store("tax.rates", R"([{"id": "food", "bp": 1000, "toGoBp": 500},
                           {"id": "flat", "bp": 1000, "toGoBp": null}])");
    support::store_menu(
        *this, "main",
        support::brand_menu(
            "main", Json::array({Json{{"id", "s"},
                                      {"items", Json::array({Json{{"id", "soup"},
                                                                  {"name", "Soup"},
                                                                  {"priceMinor", 500},
                                                                  {"taxRate", "food"}},
                                                             Json{{"id", "bread"},
                                                                  {"name", "Bread"},
                                                                  {"priceMinor", 300},
                                                                  {"taxRate", "flat"}}})}}})));
  }

  // Stores the events as if some other command had made them.
  void lay(std::vector<Json> events) {
    auto handled = send("test.events", {{"events", std::move(events)}});
    ASSERT_TRUE(handled) << handled.error().display();
  }

  static Json event(const std::string& type, const std::string& order_id, Json payload) {
    return {{"type", type}, {"orderId", order_id}, {"payload", std::move(payload)}};
  }

  // An order opened by a laid "order.opened" (so its charges and guests are what the test says).
  void lay_order(const std::string& id, Json charges = Json::array(),
                 std::optional<std::int64_t> guests = {}, Json extra = Json::object()) {
    Json p = {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"},
              {"openedByStaffId", "ana"}, {"charges", std::move(charges)}};
    if (guests) p["guestCount"] = *guests;
    p.update(extra);
    lay({event("order.opened", id, std::move(p))});
  }

  void lay_line(const std::string& order_id, const std::string& id, std::int64_t qty,
                std::int64_t total, Json extra = Json::object()) {
    lay({event("item.added", order_id, ring_line(id, qty, total, std::move(extra)))});
  }

  void lay_discount(const std::string& order_id, const std::string& id,
                    std::optional<std::string> line, std::int64_t amount) {
    Json p = {{"discountId", id}, {"kind", "amount"}, {"value", amount}, {"amountMinor", amount},
              {"reason", "regular"}, {"appliedByStaffId", "mia"}};
    if (line) p["orderItemId"] = *line;
    lay({event("discount.applied", order_id, std::move(p))});
  }

  void lay_tender(const std::string& order_id, const std::string& id, std::int64_t amount,
                  std::optional<std::string> check = {}) {
    Json p = {{"tenderId", id}, {"method", "cash"}, {"amountMinor", amount}, {"tipMinor", 0},
              {"changeMinor", 0}, {"appliedByStaffId", "ana"}};
    if (check) p["checkId"] = *check;
    lay({event("tender.applied", order_id, std::move(p))});
  }

  std::int64_t total_of(const std::string& order_id) {
    return with_conn([&](SQLite::Database& conn) {
      auto total = queries::order_total(conn, order_id);
      EXPECT_TRUE(total) << order_id;
      return total ? *total : -1;
    });
  }

  // Rebuilds a copy of the database from its log and compares every read table with live.
  void expect_rebuild_equals_live() {
    const auto copy = dir() / "rebuilt.db";
    std::filesystem::remove(copy);
    const auto live = with_conn([&](SQLite::Database& conn) {
      conn.exec("VACUUM INTO '" + copy.string() + "'");
      return support::projected_rows(conn);
    });
    SQLite::Database rebuilt(copy.string(), SQLite::OPEN_READWRITE);
    auto report = projection::rebuild(rebuilt);
    ASSERT_TRUE(report) << report.error().display();
    EXPECT_EQ(report->skipped, 0u);
    EXPECT_EQ(support::projected_rows(rebuilt), live);
  }

};

}  // namespace corvanto::split_floor
