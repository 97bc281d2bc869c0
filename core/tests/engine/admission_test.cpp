/*
 * Checks which commands are let through for which sender and which claimed actor. The table tests
 * pair a sender role, an actor id and a command kind with the refusal text expected, or with null.
 * The first test calls the admission functions directly, the actor check before the role check,
 * while others send commands through a running engine to see what admission does to the stored
 * rows, to replays and to unknown kinds. Refusal texts are compared in full, so rewording one in
 * the engine fails these tests.
 */
#include <gtest/gtest.h>

#include "engine/admission.hpp"
#include "support/refusal.hpp"
#include "support/stand_ins.hpp"
#include "support/venue.hpp"

using namespace corvanto;

namespace {

// Two kitchen texts exist because there are two ways to be refused. This one answers a command
// that claims the kds actor, such as order.open issued on the main terminal as "kds".
// kKitchenDevice answers a command whose sender has the kds role, whoever the actor is, such as
// order.open from "s-1" on a kitchen device.
const char* kKitchenActor =
    "the kds actor may only act on tickets, mark a rush, request platform decisions or almost "
    "ready, or set a pre-order's lead";
// In the table the kiosk actor passes with a sender of role kiosk, and gets this text both from a
// terminal and from the main terminal.
const char* kKioskActor =
    "the kiosk actor is stamped by the master on a kiosk's commands; nothing else may claim it";
// Being the right actor is not enough: external_order.accept as "intake-bridge" passes with no
// sender, but gets this text when it arrives from a paired terminal. Being local is not enough
// either, since order.open gets it too.
const char* kIntakeActor =
    "the intake actor is the master's own service and speaks only for platform orders and couriers";
const char* kKitchenDevice =
    "a kitchen device may act on tickets, request platform decisions or almost ready, or set a "
    "pre-order's lead";
// Two texts share the external_order kinds. A decision such as accept is answered with this one,
// while receive and ready_soon_failed, which report what the platform did, are answered with
// kPlatformSaid.
const char* kDecisions = "only the master intake service finalizes platform decisions";
const char* kPlatformSaid = "only the master intake service records what the platform said";

// One table row. What a null refusal stands for depends on the test: in the first table the
// command is admitted and that is the end of it, while in the unknown-kinds table it has passed
// admission and must then be answered NotFound. The payload has a default, so a row gives one just
// where the rule looks inside it.
struct Case {
  const char* role;  // nullptr: issued on the main terminal itself
  const char* actor;
  const char* kind;
  const char* refusal;  // nullptr: admitted
  records::Json payload = records::Json::object();
};

}  // namespace

// The loyalty.apply_reward rows show a rule that reads the payload: a holdId that is null and one
// that is absent are both admitted from a terminal, and "h-1" is refused.
TEST(Admission, ActorsRolesAndKinds) {
  const Case cases[] = {
      {"kds", "s-1", "ticket.bump", nullptr},
      {"kds", "s-1", "order.open", kKitchenDevice},
      {"kds", "s-1", "external_order.accept", kDecisions},
      {"kds", "kds", "order.set_rush", nullptr},
      {nullptr, "kds", "order.open", kKitchenActor},
      {"terminal", "s-1", "external_order.request_decision", nullptr},
      {"terminal", "s-1", "external_order.receive", kPlatformSaid},
      {"terminal", "s-1", "external_order.ready_soon_failed", kPlatformSaid},
      {"terminal", "s-1", "loyalty.apply_reward", nullptr, {{"holdId", nullptr}}},
      {"terminal", "s-1", "loyalty.apply_reward", nullptr},
      {"terminal", "s-1", "loyalty.apply_reward",
       "a backoffice hold is taken at the main computer; this device redeems under the venue's "
       "own balance and cap",
       {{"holdId", "h-1"}}},
      {nullptr, "kiosk", "order.open", kKioskActor},
      {"terminal", "kiosk", "order.open", kKioskActor},
      {"kiosk", "kiosk", "order.open", nullptr},
      {"kiosk", "s-1", "item.add", nullptr},
      {"kiosk", "s-1", "register.open",
       "a kiosk may open, fill, send and void its own order, and nothing else — register.open is "
       "the counter's"},
      {"kiosk", "s-1", "tender.apply",
       "paying at the kiosk is not available here — no terminal this kiosk owns has an automatic "
       "driver; the guest pays at the counter"},
      {nullptr, "system", "order.open", "the system actor issues no commands"},
      {"terminal", "system", "ticket.bump", "the system actor issues no commands"},
      {nullptr, "intake-bridge", "external_order.accept", nullptr},
      {nullptr, "intake-bridge", "order.close", nullptr},
      {nullptr, "intake-bridge", "tender.apply", nullptr},
      {nullptr, "intake-bridge", "order.courier_update", nullptr},
      {nullptr, "intake-bridge", "order.open", kIntakeActor},
      {"terminal", "intake-bridge", "external_order.accept", kIntakeActor},
      {"agent", "s-1", "order.open", "an assistant may read, and may not issue commands"},
      {"display", "s-1", "order.open", "display devices are read-only"},
      {"terminal", "s-1", "order.open", nullptr},
  };
  for (const auto& c : cases) {
    // The rows can share the command id "c" and the device "d", because nothing here reaches the
    // engine's log and so no row can be taken for a replay.
    auto command = support::command(c.kind, "c", "d", c.actor, c.payload);
    std::optional<engine::Sender> sender;
    if (c.role) sender = engine::Sender{"sender-1", c.role};
    auto actor = engine::admit::check_actor(command, sender);
    // The first refusal wins. When the actor check fails, its error becomes the outcome and admit
    // is not called. When it passes and there is no sender, the command counts as admitted, since
    // admit needs a sender to judge.
    auto outcome = !actor ? engine::Result<records::Command>(std::unexpected(actor.error()))
                   : sender ? engine::admit::admit(command, *sender)
                            : engine::Result<records::Command>(command);
    // The role is null for the main terminal, and a null C string cannot be formatted, hence the
    // "(main)" replacement.
    const std::string label =
        fmt::format("{} / {} / {}", c.role ? c.role : "(main)", c.actor, c.kind);
    if (!c.refusal) {
      // The streamed part is evaluated just when the expectation fails, so error() is not called
      // on an outcome that holds a command.
      EXPECT_TRUE(outcome) << label << ": " << outcome.error().display();
      continue;
    }
    ASSERT_FALSE(outcome) << label;
    // An error need not be a rejection, so the pointer is asserted before its fields are read.
    const auto* refusal = outcome.error().rejection();
    ASSERT_NE(refusal, nullptr) << label;
    EXPECT_EQ(refusal->code, records::RejectionCode::Forbidden) << label;
    EXPECT_EQ(refusal->message, c.refusal) << label;
    EXPECT_FALSE(refusal->permission) << label;
  }
}

// The table above checks the wording of this refusal. This test pins the enum value beside it,
// which lets calling code tell the case apart without comparing text.
TEST(Admission, KioskPaymentRefusalCarriesItsReason) {
  auto refused = engine::admit::admit(support::command("tender.apply"),
                                      engine::Sender{"k-1", "kiosk"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rejection()->reason, records::RefusalReason::KioskPaymentUnavailable);
}

TEST(Admission, PairedDevicesAreStampedWithTheirOwnIdBeforeHandling) {
  support::StandIns stand_ins;
  support::Venue f(support::running_engine, stand_ins.dispatch());
  stand_ins.echo("item.add", "order.bill_requested");
  // The opening event is projected, so it carries an order and a payload the order row takes.
  stand_ins.on("order.open", [](SQLite::Database&, const records::Command&) {
    return engine::Result<support::Drafts>(support::Drafts{
        {"order.opened", "o-1",
         records::Json{{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"},
                       {"openedByStaffId", "kiosk"}}}});
  });
  // The command names "someone-else" as its device, but the sender is till-2, and till-2 is what
  // the row below must hold. The staff id of a terminal's command is kept: "s-1" stays.
  auto handled = f.engine().handle_from(support::command("item.add", "c-1", "someone-else"),
                                        engine::Sender{"till-2", "terminal"});
  ASSERT_TRUE(handled);
  // The kiosk's command meets the kiosk rules too, so the kiosks are switched on.
  f.store("kiosk.enabled", "true");
  // For a kiosk both fields are replaced: device "x" becomes "kiosk-1" and staff "s-9" becomes
  // "kiosk".
  auto kiosk = f.engine().handle_from(
      support::command("order.open", "c-2", "x", "s-9",
                       {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}}),
      engine::Sender{"kiosk-1", "kiosk"});
  ASSERT_TRUE(kiosk);
  EXPECT_EQ(f.rows("SELECT device_id, actor_staff_id FROM order_events ORDER BY seq"),
            (std::vector<std::vector<std::string>>{{"till-2", "s-1"}, {"kiosk-1", "kiosk"}}));
  // The replay check uses the sender's own id too.
  auto again = f.engine().handle_from(support::command("item.add", "c-1", "another"),
                                      engine::Sender{"till-2", "terminal"});
  ASSERT_TRUE(again);
  // The two sends name different devices, "someone-else" and "another", yet both are stamped
  // till-2, so the pair of device and command id matches. If the replay lookup ran before the
  // stamping, this would count as a new command.
  EXPECT_EQ(again->kind, engine::Handled::Kind::Duplicate);
}

// kitchen_may judges by the kind's text alone, without an actor or a sender.
TEST(Admission, KitchenMayIsExact) {
  for (auto kind : {"ticket.bump", "ticket.recall", "order.set_rush", "drawer.record_open",
                    "receipt.record_print", "external_order.set_prep_lead",
                    "external_order.request_decision", "external_order.request_ready_soon"})
    EXPECT_TRUE(engine::admit::kitchen_may(kind)) << kind;
  // An unknown kind of the ticket family is the kitchen's to send (and then unknown to the
  // dispatcher); any other name grants nothing.
  for (auto kind : {"ticket.", "ticket.anything"})
    EXPECT_TRUE(engine::admit::kitchen_may(kind)) << kind;
  // These near misses fix how the text is matched: case counts, the prefix includes the dot, and a
  // trailing space is not trimmed away.
  for (auto kind : {"Ticket.bump", "tickets.bump", "order.open", "order.set_rush ", ""})
    EXPECT_FALSE(engine::admit::kitchen_may(kind)) << kind;
}

// An unknown kind that the actor or device could send, were it known, is admitted and answered
// by the dispatcher as unknown; outside the actor's family the admission still refuses it.
TEST(Admission, UnknownKindsOfAnActorsFamilyAreUnknownNotForbidden) {
  support::Venue f(support::running_engine);
  const Case cases[] = {
      {nullptr, "kds", "ticket.frobnicate", nullptr},
      {"kds", "s-1", "ticket.frobnicate", nullptr},
      {nullptr, "intake-bridge", "external_order.frobnicate", nullptr},
      {"terminal", "s-1", "external_order.frobnicate", nullptr},
      {nullptr, "kds", "order.frobnicate", kKitchenActor},
      {"kds", "s-1", "order.frobnicate", kKitchenDevice},
      {nullptr, "intake-bridge", "order.frobnicate", kIntakeActor},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::optional<engine::Sender> sender;
    if (c.role) sender = engine::Sender{"sender-1", c.role};
    const auto refusal = support::refusal_of(f.engine().handle_from(
        support::command(c.kind, fmt::format("c-{}", ++n), "d", c.actor), sender));
    const std::string label =
        fmt::format("{} / {} / {}", c.role ? c.role : "(main)", c.actor, c.kind);
    if (c.refusal) {
      EXPECT_EQ(refusal.code, records::RejectionCode::Forbidden) << label;
      EXPECT_EQ(refusal.message, c.refusal) << label;
    } else {
      // For example "ticket.frobnicate" from a kitchen device starts with "ticket.", so admission
      // lets it by and it ends here, while "order.frobnicate" from the same device is stopped
      // earlier as Forbidden.
      EXPECT_EQ(refusal.code, records::RejectionCode::NotFound) << label;
      EXPECT_EQ(refusal.message, fmt::format("unknown command type: {}", c.kind)) << label;
    }
  }
  // Neither way of refusing leaves an event behind.
  EXPECT_EQ(f.event_count(), 0);
}
