/*
 * Writes rows through `Venue::exec`, so they go over the engine's lock once the engine runs and
 * leave no event in the log. Text values pass through `lit` before they are joined into the SQL,
 * while the VAT figures go in bare. `till_command` touches no database and only builds the
 * command.
 */
#pragma once
// Rows for the order tables, devices and commands, laid down directly for the checks that read
// them before any order handler exists to write them.
#include <optional>
#include <string>

#include "records/command.hpp"
#include "support/venue.hpp"

namespace corvanto::support {

// SQL text literal, or NULL.
inline std::string lit(const std::optional<std::string>& text) {
  if (!text) return "NULL";
  std::string out = "'";
  for (char c : *text) {
    // Doubles a single quote, as SQL escapes it: O'Brien becomes 'O''Brien'. Empty text gives '',
    // which is not NULL.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// A policy or payments left out is stored as NULL, which differs from passing an empty string.
inline void add_device(Venue& venue, const std::string& id, std::optional<std::string> policy,
                       std::optional<std::string> payments = std::nullopt,
                       const std::string& role = "terminal") {
  venue.exec("INSERT INTO device_registry (id, name, role, policy, payments) VALUES (" + lit(id) +
             ", 'Till', " + lit(role) + ", " + lit(policy) + ", " + lit(payments) + ")");
}

inline void add_order(Venue& venue, const std::string& id, const std::string& source = "pos",
                      const std::string& status = "open") {
  venue.exec(
      "INSERT INTO orders (id, business_date, order_type, channel, brand, status, source, "
      "opened_by_staff_id, opened_at, created_at, updated_at) VALUES (" +
      lit(id) + ", '2024-05-01', 'dine_in', 'dine_in', 'main', " + lit(status) + ", " +
      lit(source) + ", 's1', 't', 't', 't')");
}

inline void add_line(Venue& venue, const std::string& id, const std::string& order_id,
                     std::optional<std::string> vat_bp = std::nullopt,
                     std::optional<std::string> vat_bp_natural = std::nullopt) {
  // The VAT values are joined in without quotes, so each must be a valid SQL number such as 1900.
  // Quantity 1 at 500 keeps the line total at 500.
  venue.exec(
      "INSERT INTO order_items (id, order_id, catalog_item_id, brand, name, qty, "
      "unit_price_minor, line_total_minor, status, vat_bp, vat_bp_natural, created_at, "
      "updated_at) VALUES (" +
      lit(id) + ", " + lit(order_id) + ", 'c1', 'main', 'Soup', 1, 500, 500, 'pending', " +
      (vat_bp ? *vat_bp : "NULL") + ", " + (vat_bp_natural ? *vat_bp_natural : "NULL") +
      ", 't', 't')");
}

// A command from the till "dev-1" by "s1", sent on 2024-05-01.
inline records::Command till_command(std::string type, records::Json payload = records::Json::object(),
                                     std::string device_id = "dev-1", std::string staff_id = "s1") {
  // The command id is fixed, so two commands built here share "cmd-1" unless the test changes one.
  return records::Command{"cmd-1", std::move(type), std::move(device_id), std::move(staff_id),
                          "2024-05-01T10:00:00Z", std::move(payload)};
}

}  // namespace corvanto::support
