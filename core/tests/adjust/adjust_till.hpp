#pragma once
// The till of the orders tests with its engine running, one open order and order lines laid down
// as rows as the line commands would leave them. Comps, voids, discounts and exemptions are sent
// through the engine, so each command sees what the one before stored.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "orders/till.hpp"
#include "queries/order_totals.hpp"
#include "records/rejection.hpp"

namespace adjust_till {

namespace support = corvanto::support;
using corvanto::records::Json;
using support::Rows;

// One order line as the read tables hold it; unset money is worked out as the line would price.
struct Line {
  std::string id;
  std::int64_t unit = 1000;
  std::int64_t qty_milli = 1000;
  std::string status = "pending";
  std::optional<std::int64_t> total = std::nullopt;  // none: unit × qty
  std::optional<std::int64_t> vat_bp = std::nullopt;
  std::optional<std::int64_t> vat_bp_natural = std::nullopt;
  std::optional<std::int64_t> price_basis = std::nullopt;
  std::int64_t vat_removed = 0;
  std::optional<std::string> source = std::nullopt;
  std::optional<std::string> order_id = std::nullopt;  // none: the till's order
};

inline std::string number_or_null(const std::optional<std::int64_t>& n) {
  return n ? std::to_string(*n) : "NULL";
}

class AdjustTill : public corvanto::orders_till::Till {
 public:
  AdjustTill() {
    start_engine();
    order = open();
  }

  void line(const Line& l) {
    ++lines_;
    const std::string at = fmt::format("2026-03-14T11:{:02}:{:02}.000Z", lines_ / 60, lines_ % 60);
    const std::int64_t total = l.total ? *l.total : l.unit * l.qty_milli / 1000;
    exec(fmt::format(
        "INSERT INTO order_items (id, order_id, catalog_item_id, brand, name, qty, qty_milli, "
        "price_basis, unit_price_minor, line_total_minor, status, vat_bp, vat_bp_natural, "
        "vat_removed_minor, source, created_at, updated_at) VALUES ({}, {}, 'soup', 'main', "
        "'Soup', {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, '{}', '{}')",
        support::lit(l.id), support::lit(l.order_id.value_or(order)),
        std::max<std::int64_t>(l.qty_milli / 1000, 1), l.qty_milli, number_or_null(l.price_basis),
        l.unit, total, support::lit(l.status), number_or_null(l.vat_bp),
        number_or_null(l.vat_bp_natural), l.vat_removed, support::lit(l.source), at, at));
  }
  void lines(std::initializer_list<Line> ls) {
    for (const auto& l : ls) line(l);
  }
  void modifier(const std::string& line_id, std::int64_t delta) {
    exec(fmt::format(
        "INSERT INTO order_item_modifiers (id, order_item_id, modifier_group_id, modifier_id, "
        "name, price_delta_minor, created_at) VALUES ('m-{}-{}', {}, 'g', 'm', 'Extra', {}, 't')",
        line_id, ++modifiers_, support::lit(line_id), delta));
  }
  void tender(const std::string& order_id, std::int64_t amount) {
    exec(fmt::format(
        "INSERT INTO tenders (id, order_id, business_date, method, amount_minor, staff_id, "
        "created_at) VALUES ('t-{}', {}, '2026-03-14', 'cash', {}, 'ana', 't')",
        ++tenders_, support::lit(order_id), amount));
  }

  // A discount applied through the engine by a manager; gives its id.
  std::string discount(std::int64_t value, std::optional<std::string> line_id = std::nullopt,
                       const std::string& kind = "amount") {
    Json payload{{"orderId", order}, {"kind", kind}, {"value", value}, {"reason", "regular"}};
    if (line_id) payload["orderItemId"] = *line_id;
    return done("discount.apply", std::move(payload), "mia").value("discountId", "");
  }
  // What the order comes to now.
  std::string total() {
    return with_conn([&](SQLite::Database& conn) {
      auto total = corvanto::queries::order_total(conn, order);
      return total ? std::to_string(*total) : "storage error";
    });
  }

  // The one event a command stored, its payload; fails the test on a refusal.
  Json done(const std::string& kind, Json payload, const std::string& actor = "ana") {
    auto handled = send(kind, std::move(payload), actor);
    EXPECT_TRUE(handled) << kind << ": " << (handled ? "" : handled.error().display());
    if (!handled) return Json();
    EXPECT_EQ(handled->events.size(), 1u) << kind;
    return handled->events.empty() ? Json() : handled->events.front().payload;
  }
  // "<CODE> <message>" of a refusal, after checking it stored nothing.
  std::string refused(const std::string& kind, Json payload, const std::string& actor = "ana") {
    const auto before = event_count();
    const auto refusal = support::refusal_of(send(kind, std::move(payload), actor));
    EXPECT_EQ(event_count(), before) << kind;
    return std::string(corvanto::records::wire(refusal.code)) + " " + refusal.message;
  }

  std::string order;

 private:
  int lines_ = 0;
  int modifiers_ = 0;
  int tenders_ = 0;
};

}  // namespace adjust_till
