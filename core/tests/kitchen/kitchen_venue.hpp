#pragma once
// A venue with its engine running on the test's clock, an open order and order lines laid down
// as rows (the line handlers come with another area), and the kitchen's commands sent through the
// engine as a till, a kitchen screen or the kitchen actor sends them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "support/menu.hpp"
#include "support/orders.hpp"
#include "support/refusal.hpp"
#include "support/venue.hpp"

namespace kitchen_venue {

namespace support = corvanto::support;
using corvanto::records::Json;
using support::Rows;

inline constexpr const char* N = "NULL";

// One order line as the read tables hold it. Lines are read in the order of `created_at`.
struct Line {
  std::string id;
  std::string item = "soup";  // catalog item id, brand "main"
  std::optional<std::int64_t> course = std::nullopt;
  std::optional<std::string> prep_area = std::nullopt;
  std::optional<std::string> source = std::nullopt;
  std::string status = "pending";
  std::optional<std::string> measure = std::nullopt;
  std::int64_t unit_price_minor = 500;
  std::optional<std::int64_t> price_basis = std::nullopt;
  std::string order_id = "o1";
};

struct Kitchen : support::Venue {
  Kitchen() {
    add_staff({.id = "s1", .name = "Sam", .role = "manager"});
    start_engine();
    support::add_order(*this, "o1");
  }

  void add(const Line& l) {
    ++lines_added;
    const std::string at = fmt::format("2026-03-14T11:00:{:02}.000Z", lines_added);
    const std::string milli = l.measure ? "1500" : "1000";
    exec(fmt::format(
        "INSERT INTO order_items (id, order_id, catalog_item_id, brand, name, qty, qty_milli, "
        "measure, price_basis, unit_price_minor, line_total_minor, course, status, source, "
        "prep_area, created_at, updated_at) VALUES ({}, {}, {}, 'main', 'Dish', 1, {}, {}, {}, "
        "{}, {}, {}, {}, {}, {}, '{}', '{}')",
        support::lit(l.id), support::lit(l.order_id), support::lit(l.item), milli,
        support::lit(l.measure), l.price_basis ? std::to_string(*l.price_basis) : "NULL",
        l.unit_price_minor, l.unit_price_minor, l.course ? std::to_string(*l.course) : "NULL",
        support::lit(l.status), support::lit(l.source), support::lit(l.prep_area), at, at));
  }
  void add(std::initializer_list<Line> lines) {
    for (const auto& l : lines) add(l);
  }

  // Items of brand "main" in one section each: (id, section, prep minutes or none).
  struct MenuItem {
    std::string id;
    std::string section = "mains";
    std::optional<std::int64_t> prep_minutes = std::nullopt;
  };
  void menu(std::initializer_list<MenuItem> items) {
    Json sections = Json::array();
    for (const auto& item : items) {
      Json entry{{"id", item.id}, {"name", item.id}, {"priceMinor", 500}};
      if (item.prep_minutes) entry["prepMinutes"] = *item.prep_minutes;
      sections.push_back(Json{{"id", item.section}, {"items", Json::array({entry})}});
    }
    support::store_menu(*this, "main", support::brand_menu("main", sections));
  }

  // A command by `actor` from the till, or from a device of `role` when one is given.
  corvanto::engine::Result<corvanto::engine::Handled> send(
      const std::string& kind, Json payload, const std::string& actor = "s1",
      std::optional<std::string> role = std::nullopt) {
    corvanto::records::Command command{"cmd-" + std::to_string(++commands_sent),
                                       kind,
                                       role ? "screen-1" : "till-1",
                                       actor,
                                       "2026-03-14T12:00:00.000Z",
                                       std::move(payload)};
    std::optional<corvanto::engine::Sender> sender;
    if (role) sender = corvanto::engine::Sender{"screen-1", *role};
    return engine().handle_from(std::move(command), sender);
  }

  // The events a command stored; fails the test on a refusal.
  std::vector<corvanto::records::Event> done(const std::string& kind, Json payload) {
    auto handled = send(kind, std::move(payload));
    EXPECT_TRUE(handled) << kind << ": " << (handled ? "" : handled.error().display());
    return handled ? handled->events : std::vector<corvanto::records::Event>{};
  }
  // "<CODE> <message>" of a refusal.
  std::string refused(const std::string& kind, Json payload, const std::string& actor = "s1",
                      std::optional<std::string> role = std::nullopt) {
    const auto refusal = support::refusal_of(send(kind, std::move(payload), actor, role));
    return std::string(corvanto::records::wire(refusal.code)) + " " + refusal.message;
  }

  // Fires the pending lines of "o1" (as they are) and gives the ticket ids in order.
  std::vector<std::string> fire() {
    std::vector<std::string> ids;
    for (const auto& e : done("order.send", {{"orderId", "o1"}}))
      ids.push_back(e.payload["ticketId"].get<std::string>());
    return ids;
  }

  // status, started_at, ready_at, served_at
  Rows ticket(const std::string& id) {
    return rows("SELECT status, started_at, ready_at, served_at FROM kds_tickets WHERE id = '" +
                id + "'");
  }
  // order_item_id, kitchen_state, started_at, ready_at, served_at
  Rows ticket_lines(const std::string& id) {
    return rows(
        "SELECT order_item_id, kitchen_state, started_at, ready_at, served_at FROM "
        "kds_ticket_items WHERE ticket_id = '" +
        id + "' ORDER BY rowid");
  }

  int lines_added = 0;
  int commands_sent = 0;
};

struct KitchenVenue : ::testing::Test, Kitchen {};

}  // namespace kitchen_venue
