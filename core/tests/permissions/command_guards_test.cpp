// The guarded commands of purchasing, stock, the kiosks, platform intake, loyalty and e-mail, each
// sent by someone holding every permission but the one it needs (and the writes that bring it):
// refused, naming that permission.
// A waiter, who holds none of them, is refused whichever permission a guard asks, so only this
// person tells a guard asking the wrong one from the right one.
#include <set>

#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "permissions/permission.hpp"
#include "records/email.hpp"
#include "support/venue.hpp"

namespace corvanto {
namespace {

using records::Json;

// What a command needs: its kind, a payload that reaches its guard, and the permission.
struct Guarded {
  const char* kind;
  Json payload;
  const char* permission;
};

std::string holder_of_all_but(std::string_view permission) { return "but:" + std::string(permission); }

struct AllButOne : ::testing::Test {
  support::Venue venue;
  int next_id = 0;

  void hold_all_but(const std::set<std::string>& needed) {
    Json roles = Json::object();
    for (const auto& p : needed) {
      // A write brings its read along: the holder of every other permission lacks those too.
      const Permission lacked = permissions::expand_permission(p).value().at(0);
      Json others = Json::array();
      for (std::string_view id : kPermissionIds)
        if (!permissions::close_reads({permissions::expand_permission(id).value().at(0)}).contains(lacked))
          others.push_back(id);
      roles[holder_of_all_but(p)] = {{"grants", std::move(others)}};
    }
    venue.store("permissions", Json{{"roles", roles}}.dump());
    for (const auto& p : needed) venue.add_staff({.id = holder_of_all_but(p), .name = p, .role = holder_of_all_but(p)});
    for (const char* module : {"inventory.enabled", "purchasing.enabled", "recipes.enabled", "costing.enabled",
                               "customers.enabled", "loyalty.enabled", "email.enabled"})
      venue.store(module, "true");
  }
  engine::Result<engine::Handled> send(const Guarded& g) {
    return venue.engine().handle_from(records::Command{"c-" + std::to_string(++next_id), g.kind, "till-1",
                                                       holder_of_all_but(g.permission), "2026-03-14T12:00:00.000Z",
                                                       g.payload},
                                      std::nullopt);
  }
};

std::string refused_for(const records::Rejection* refusal) {
  if (!refusal) return "not a refusal";
  return std::string(records::wire(refusal->code)) + " " + refusal->permission.value_or("(no permission)");
}

TEST_F(AllButOne, EachGuardedCommandAsksItsOwnPermission) {
  const Json none = Json::object();
  const Json platform_order = {{"externalOrderId", "ext-1"}};
  const Guarded commands[] = {
      {"purchasing.supplier_save", none, "purchasing.write"},
      {"purchasing.order_save", none, "purchasing.write"},
      {"purchasing.order_transition", none, "purchasing.write"},
      {"purchasing.receive", none, "purchasing.read"},
      {"inventory.track", none, "inventory.write"},
      {"inventory.update_unit", none, "inventory.write"},
      {"inventory.untrack", none, "inventory.write"},
      {"inventory.retrack", none, "inventory.write"},
      {"inventory.receive", none, "inventory.write"},
      {"inventory.unreceive", none, "inventory.write"},
      {"inventory.make", none, "inventory.write"},
      {"inventory.unmake", none, "inventory.write"},
      {"inventory.count", none, "inventory.write"},
      {"inventory.adjust", none, "inventory.write"},
      {"costing.set_unit_cost", none, "costing.write"},
      {"kiosk.pause", none, "order.write"},
      {"kiosk.resume", none, "order.write"},
      {"external_order.not_collect", platform_order, "order.write"},
      {"external_order.pick_claim", platform_order, "order.write"},
      {"external_order.pick_release", platform_order, "order.write"},
      {"loyalty.enrol", none, "loyalty.enrol"},
      {"loyalty.leave", none, "loyalty.enrol"},
      {"loyalty.set_code", none, "loyalty.enrol"},
      {"loyalty.apply_reward", none, "loyalty.redeem"},
      {"loyalty.adjust", none, "loyalty.adjust"},
      {"loyalty.claim", none, "loyalty.claim"},
  };
  std::set<std::string> needed = {"register.close", "purchasing.write"};
  for (const auto& c : commands) needed.insert(c.permission);
  hold_all_but(needed);
  venue.start_engine();

  for (const auto& c : commands) {
    auto sent = send(c);
    EXPECT_EQ(sent ? "accepted" : refused_for(sent.error().rejection()), std::string("FORBIDDEN ") + c.permission)
        << c.kind << (sent ? "" : ": " + sent.error().display());
  }

  // A mail is asked for as the window's person, whose permission its kind names.
  const std::pair<const char*, const char*> mails[] = {{"report_close", "register.close"},
                                                       {"purchase_order", "purchasing.write"}};
  for (const auto& [kind, permission] : mails) {
    records::EmailEnqueueRequest request;
    request.head.kind = kind;
    request.head.subject_id = "x:1";
    request.head.recipient = "office@example.com";
    request.head.language = "en";
    request.variant = "plain";
    request.requested_by = holder_of_all_but(permission);
    auto queued = venue.engine().email().enqueue(request);
    EXPECT_EQ(queued ? "accepted" : refused_for(queued.error().rejection()), std::string("FORBIDDEN ") + permission)
        << kind;
  }
}

}  // namespace
}  // namespace corvanto
