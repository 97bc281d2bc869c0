#pragma once
// The till of the payment and register tests: the order tests' venue and roster (Ana a waiter
// holding register.close and cash.move but not order.refund; Mia and Max managers) with its
// engine running, and rows of money laid down directly where a test needs a tender, refund or
// deposit of a shape no command makes (another session, another day).
#include <optional>
#include <stdexcept>
#include <string>

#include "orders/till.hpp"
#include "support/orders.hpp"

namespace corvanto::register_cashier {

using records::Json;

class Cashier : public orders_till::Till {
 public:
  Cashier() { start_engine(); }

  // The events of a command that must pass.
  std::vector<records::Event> ok(const std::string& kind, Json payload,
                                 const std::string& actor = "ana") {
    auto handled = send(kind, std::move(payload), actor);
    if (!handled) throw std::runtime_error(kind + " refused: " + handled.error().display());
    return handled->events;
  }

  std::string open_register(long long opening_float = 0, const std::string& actor = "ana") {
    auto events = ok("register.open", {{"openingFloatMinor", opening_float}}, actor);
    return events.at(0).payload.at("sessionId").get<std::string>();
  }

  // A line of the given total on the order, as the line commands store one.
  void line(const std::string& order_id, const std::string& id, long long total,
            const std::string& status = "pending") {
    support::add_line(*this, id, order_id);
    exec("UPDATE order_items SET unit_price_minor = " + std::to_string(total) +
         ", line_total_minor = " + std::to_string(total) + ", status = " + support::lit(status) +
         " WHERE id = " + support::lit(id));
  }
  // An open order holding one line of `total`.
  std::string order_of(long long total) {
    const auto id = open();
    line(id, id + "-line", total);
    return id;
  }
  // As sending it to the kitchen leaves it.
  void ticket(const std::string& order_id) {
    exec("INSERT INTO kds_tickets (id, order_id, station, status, fired_at) VALUES (" +
         support::lit("k-" + order_id) + ", " + support::lit(order_id) + ", 'grill', 'new', 't')");
  }
  void check(const std::string& id, const std::string& order_id, long long amount, int seq) {
    exec("INSERT INTO checks (id, order_id, kind, amount_minor, seq, created_at) VALUES (" +
         support::lit(id) + ", " + support::lit(order_id) + ", 'amount', " +
         std::to_string(amount) + ", " + std::to_string(seq) + ", 't')");
  }
  void cash_rounding(long long step) {
    store("payments.cashRounding",
          "{\"enabled\":true,\"incrementMinor\":" + std::to_string(step) + "}");
  }
  // The id of the order's first tender.
  std::string tender_of(const std::string& order_id) {
    return one("SELECT id FROM tenders WHERE order_id = " + support::lit(order_id) +
               " ORDER BY created_at, id LIMIT 1");
  }

  std::string today() {
    return one("SELECT business_date FROM register_sessions ORDER BY opened_at DESC LIMIT 1");
  }

  struct Tender {
    std::string id;
    std::string order_id = "o-paid";
    std::string method = "cash";
    long long amount = 0;
    long long change = 0;
    long long tip = 0;
    std::optional<std::string> session_id;
    std::string business_date;
    long long rounding = 0;
  };
  void tender_row(const Tender& t) {
    using support::lit;
    exec(
        "INSERT INTO tenders (id, order_id, business_date, method, amount_minor, tip_minor, "
        "change_minor, rounding_minor, staff_id, session_id, created_at) VALUES (" +
        lit(t.id) + ", " + lit(t.order_id) + ", " + lit(t.business_date) + ", " + lit(t.method) +
        ", " + std::to_string(t.amount) + ", " + std::to_string(t.tip) + ", " +
        std::to_string(t.change) + ", " + std::to_string(t.rounding) + ", 'ana', " +
        lit(t.session_id) + ", 't')");
  }
  void refund_row(const std::string& id, const std::string& tender_id, const std::string& method,
                  long long amount, const std::optional<std::string>& session_id,
                  const std::string& business_date) {
    using support::lit;
    exec(
        "INSERT INTO refunds (id, original_tender_id, business_date, method, amount_minor, "
        "reason, staff_id, session_id, created_at) VALUES (" +
        lit(id) + ", " + lit(tender_id) + ", " + lit(business_date) + ", " + lit(method) + ", " +
        std::to_string(amount) + ", '', 'ana', " + lit(session_id) + ", 't')");
  }
  void deposit_row(const std::string& id, const std::string& kind, const std::string& method,
                   long long amount, const std::optional<std::string>& session_id) {
    using support::lit;
    exec(
        "INSERT INTO pre_order_deposits (id, pre_order_id, kind, method, amount_minor, "
        "session_id, business_date, staff_id, created_at) VALUES (" +
        lit(id) + ", 'p-1', " + lit(kind) + ", " + lit(method) + ", " + std::to_string(amount) +
        ", " + lit(session_id) + ", '2026-03-14', 'ana', 't')");
  }
};

}  // namespace corvanto::register_cashier
