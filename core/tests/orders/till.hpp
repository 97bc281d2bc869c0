#pragma once
// A venue with a small roster for the order tests: Ana (waiter), Mia and Max (managers), Ivy (an
// inactive manager) and Nia (a manager with no PIN). Commands go either straight through the
// dispatcher on the bare connection (`run`), or through the running engine (`send`), which stores
// and projects their events.
#include <string>

#include "engine/engine.hpp"
#include "support/dispatched.hpp"
#include "support/orders.hpp"
#include "support/refusal.hpp"
#include "support/venue.hpp"
#include "util/digest.hpp"

namespace corvanto::orders_till {

inline const std::string kAnaPin = "1111";
inline const std::string kMiaPin = "2222";

inline std::string proof(const std::string& pin) { return util::sha256_hex(pin); }

inline records::Json approval(const std::string& staff_id, const std::string& pin) {
  return {{"staffId", staff_id}, {"pinProof", proof(pin)}};
}

class Till : public support::Venue {
 public:
  Till() {
    add_staff({.id = "ana", .name = "Ana", .role = "waiter", .pin = kAnaPin});
    add_staff({.id = "mia", .name = "Mia", .role = "manager", .pin = kMiaPin});
    add_staff({.id = "max", .name = "Max", .role = "manager", .pin = "3333"});
    add_staff({.id = "ivy", .name = "Ivy", .role = "manager", .active = false, .pin = "4444"});
    add_staff({.id = "nia", .name = "Nia", .role = "manager"});
  }

  // Through the dispatcher only: nothing is stored.
  engine::Result<engine::Drafts> run(const std::string& kind, records::Json payload,
                                     const std::string& actor = "ana",
                                     const std::string& device = "dev-1") {
    return support::dispatched(conn(), support::till_command(kind, std::move(payload), device, actor),
                               clock.now());
  }

  // Through the running engine as a till sends it (the "kiosk" actor as its kiosk sends it),
  // each command with an id of its own.
  engine::Result<engine::Handled> send(const std::string& kind, records::Json payload,
                                       const std::string& actor = "ana") {
    auto command = support::till_command(kind, std::move(payload), "dev-1", actor);
    command.command_id = "cmd-" + std::to_string(++sent_);
    std::optional<engine::Sender> sender;
    if (actor == "kiosk") sender = engine::Sender{"kiosk-1", "kiosk"};
    return engine().handle_from(std::move(command), sender);
  }

  // Opens a dine-in order through the engine and gives its id.
  std::string open(const std::string& actor = "ana") {
    auto opened = send("order.open", {{"orderType", "dine_in"}, {"channel", "dine_in"},
                                      {"brand", "main"}}, actor);
    if (!opened) throw std::runtime_error(opened.error().display());
    return *opened->events.at(0).order_id;
  }

  void add_charge(const std::string& order_id, const std::string& charge_id,
                  const std::string& basis, bool needs_approval, long long amount,
                  long long percent_bp = 0) {
    exec("INSERT INTO order_charges (order_id, charge_id, label, basis, percent_bp, "
         "amount_config_minor, removal_requires_approval, created_at) VALUES (" +
         support::lit(order_id) + ", " + support::lit(charge_id) + ", 'Service', " +
         support::lit(basis) + ", " + std::to_string(percent_bp) + ", " + std::to_string(amount) +
         ", " + (needs_approval ? "1" : "0") + ", 't')");
  }

 private:
  int sent_ = 0;
};

}  // namespace corvanto::orders_till
