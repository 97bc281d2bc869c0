#pragma once
// The till of the customer and loyalty tests: the register tests' venue and roster with the
// customers and loyalty modules on, one customer group ("vip"), guests created through the
// engine, programmes stored as the settings screen stores them, and ledger rows laid down directly
// where a test needs history no command of today could write (earlier business dates).
#include <optional>
#include <stdexcept>
#include <string>

#include "db/statement_cache.hpp"
#include "engine/context.hpp"
#include "register/cashier.hpp"
#include "support/dispatched.hpp"
#include "support/orders.hpp"

namespace corvanto::guests {

using records::Json;
using support::lit;

class Guests : public register_cashier::Cashier {
 public:
  Guests() {
    store("customers.enabled", "true");
    store("loyalty.enabled", "true");
    store("customers.groups", R"({"groups": [{"id": "vip"}, {"id": "gold"}]})");
    session = open_register();
  }

  std::string session;

  // A customer created through the engine by Mia; `more` adds to or replaces the fields.
  std::string customer(const std::string& name, Json more = Json::object()) {
    Json fields = {{"kind", "individual"}, {"displayName", name}};
    fields.update(more);
    auto events = ok("customer.create", {{"fields", fields}}, "mia");
    return events.at(0).payload.at("customerId").get<std::string>();
  }

  void programs(const Json& list) { store("loyalty.programs", Json{{"programs", list}}.dump()); }

  void enrol(const std::string& customer_id, const std::string& program_id,
             std::optional<std::string> code = std::nullopt) {
    Json payload = {{"customerId", customer_id}, {"programId", program_id},
                    {"consentMethod", "paper form"}};
    if (code) payload["code"] = *code;
    ok("loyalty.enrol", payload, "mia");
  }

  // One ledger row as the projection would have stored it.
  void entry(const std::string& id, const std::string& customer_id, const std::string& program_id,
             long long units, const std::string& business_date,
             std::optional<std::string> order_id = std::nullopt, const std::string& kind = "earned",
             const std::string& created_at = "2024-01-01T00:00:00Z") {
    exec("INSERT INTO loyalty_entries (id, customer_id, program_id, kind, units, order_id, "
         "business_date, created_at) VALUES (" +
         lit(id) + ", " + lit(customer_id) + ", " + lit(program_id) + ", " + lit(kind) + ", " +
         std::to_string(units) + ", " + lit(order_id) + ", " + lit(business_date) + ", " +
         lit(created_at) + ")");
  }

  // An open order of one line of `total`, with the customer put on it through the engine.
  std::string order_for(const std::string& customer_id, long long total) {
    const auto order = order_of(total);
    ok("order.assign_customer", {{"orderId", order}, {"customerId", customer_id}});
    return order;
  }

  // Pays the order in full by card, which closes it.
  std::vector<records::Event> pay(const std::string& order_id, long long amount) {
    return ok("tender.apply", {{"orderId", order_id}, {"method", "card"}, {"amountMinor", amount}});
  }

  // Runs `work` with a handler's context for a command by Mia at the clock's instant.
  template <class F>
  decltype(auto) in_context(F&& work) {
    return with_conn([&](SQLite::Database& conn) {
      db::StatementCache statements;
      const auto command = support::till_command("loyalty.sweep", Json::object(), "dev-1", "mia");
      auto ctx = engine::Context::make(conn, statements, command, clock.now());
      if (!ctx) throw std::runtime_error(ctx.error().display());
      return std::forward<F>(work)(*ctx);
    });
  }

  // The drafts of a command through its dispatch row, nothing stored.
  engine::Result<engine::Drafts> dry(const std::string& kind, Json payload,
                                     const std::string& actor = "ana") {
    return with_conn([&](SQLite::Database& conn) {
      return support::dispatched(conn, support::till_command(kind, std::move(payload), "dev-1", actor),
                                 clock.now());
    });
  }

  std::string rejected(const std::string& kind, Json payload, const std::string& actor = "mia") {
    auto handled = send(kind, std::move(payload), actor);
    if (handled) throw std::runtime_error(kind + " was not refused");
    const auto* refusal = handled.error().rejection();
    if (!refusal) throw std::runtime_error(handled.error().display());
    return refusal->message;
  }
};

}  // namespace corvanto::guests
