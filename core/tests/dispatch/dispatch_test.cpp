/*
 * Sends commands through the dispatcher and compares the drafts or refusals that come back. The
 * table is checked first, then the device job guard and the platform basket guard run over the
 * real table with a fresh venue database per test. A small table of recording handlers then shows
 * what stops a command before its handler runs. Most answers are flattened to text by one helper,
 * so an expected string fixes code, reason, permission and message together.
 */
#include <set>

#include <gtest/gtest.h>

#include "engine/dispatch.hpp"
#include "support/dispatched.hpp"
#include "support/orders.hpp"
#include "util/log.hpp"

using namespace corvanto;
using namespace corvanto::support;
using engine::BasketGuard;
using engine::DispatchEntry;
using engine::Drafts;
using records::Command;
using records::Json;

namespace {

// "<CODE> [<reason>] <message>" of a refusal, "storage: …" for other errors, "drafts" otherwise.
std::string outcome(const engine::Result<Drafts>& result) {
  if (result) return "drafts";
  const records::Rejection* r = result.error().rejection();
  if (!r) return result.error().display();
  std::string out(records::wire(r->code));
  // Reason and permission appear only when set, so an expected string without them also asserts
  // that they are absent.
  if (r->reason) out += " [" + std::string(records::wire(*r->reason)) + "]";
  if (r->permission) out += " perm=" + *r->permission;
  return out + " " + r->message;
}

std::string unavailable(std::string_view kind) {
  return "ILLEGAL_STATE command type " + std::string(kind) + " is not available in this build";
}

const std::string kJobOff = "FORBIDDEN [device_job_off] this device is not set up for this";
const std::string kBasket =
    "ILLEGAL_STATE [platform_basket] the platform priced this order; its basket is not changed here";

// These are the kinds whose rows name a job. The table test lists the same kinds with their jobs,
// so a new guarded kind has to be added in both places.
const std::set<std::string_view> kJobKinds = {"order.open",        "order.correct_type",
                                              "purchasing.receive", "inventory.receive",
                                              "inventory.count",    "shelf_label.bind"};

TEST(DispatchTable, HoldsEveryAcceptedKindOnceInItsOrder) {
  auto table = engine::dispatch_table();
  // Size and positions pin the order of the rows: a row inserted ahead of order.update would move
  // it from 14 to 15 and shift each later index checked here.
  ASSERT_EQ(table.size(), 131u);
  EXPECT_EQ(table[0].kind, "order.open");
  EXPECT_EQ(table[14].kind, "order.update");
  EXPECT_EQ(table[42].kind, "external_order.receive");
  EXPECT_EQ(table[77].kind, "return.apply");
  EXPECT_EQ(table[118].kind, "register.close");
  EXPECT_EQ(table[130].kind, "order.close");

  const auto& kinds = engine::command_kinds();
  ASSERT_EQ(kinds.size(), table.size());
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(kinds[i], table[i].kind);
    // The set reports false in second when the kind was already there, which is how a repeated row
    // shows up.
    EXPECT_TRUE(seen.insert(table[i].kind).second) << "twice: " << table[i].kind;
    // The addresses are compared, so the lookup has to return the table's own row and not an equal
    // copy.
    EXPECT_EQ(engine::find_entry(table[i].kind), &table[i]);
  }

  std::map<std::string_view, std::string_view> jobs;
  std::size_t always = 0;
  for (const auto& entry : table) {
    // An empty job means the row has no job guard, so the map ends up with just the guarded kinds.
    if (!entry.job.empty()) jobs[entry.kind] = entry.job;
    // The comparison adds 0 or 1, which counts the rows whose basket is guarded whatever the
    // payload says.
    always += entry.basket == BasketGuard::always;
  }
  EXPECT_EQ(jobs, (std::map<std::string_view, std::string_view>{
                      {"order.open", "orders"},
                      {"order.correct_type", "orders"},
                      {"purchasing.receive", "receive"},
                      {"inventory.receive", "receive"},
                      {"inventory.count", "count"},
                      {"shelf_label.bind", "labels"}}));
  EXPECT_EQ(always, 20u);
  // For this kind the payload decides whether the basket guard applies; the order.update cases
  // further down show which members count.
  EXPECT_EQ(engine::find_entry("order.update")->basket, BasketGuard::when_seating);
}

// Until their areas land, every kind answers with the one refusal that says so.
TEST(Dispatch, EveryKindWithoutAHandlerSaysSo) {
  // A kind whose row has no handler yet says so; a kind with one never does, whatever its payload.
  Venue venue;
  // The expectation is taken from each row, so a kind that gains a handler moves to the other
  // branch without an edit here.
  for (const auto& entry : engine::dispatch_table()) {
    const auto answer = outcome(dispatched(venue.conn(), till_command(std::string(entry.kind))));
    if (entry.handler == engine::unavailable)
      EXPECT_EQ(answer, unavailable(entry.kind));
    else
      EXPECT_NE(answer, unavailable(entry.kind));
  }
}

TEST(Dispatch, UnknownKindsAreRefusedAsSent) {
  Venue venue;
  // Kinds match exactly: a change of case, a trailing space or a mere prefix is unknown, and the
  // message repeats the kind without tidying it.
  for (const char* kind : {"ORDER.OPEN", "order.open ", "", "order", "order.opened"})
    EXPECT_EQ(outcome(dispatched(venue.conn(), till_command(kind))),
              std::string("NOT_FOUND unknown command type: ") + kind);
}

struct JobCase {
  const char* name;
  // googletest finds this friend by argument-dependent lookup and prints the case name in a
  // failure instead of the raw bytes of the struct.
  friend void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }
  std::optional<std::string> policy;  // nullopt: NULL column
  // When false, no registry row is written and the policy above is not used.
  bool registered;
  std::set<std::string_view> allowed;  // of the six job-guarded kinds
};

class DeviceJobGuard : public testing::TestWithParam<JobCase> {};

TEST_P(DeviceJobGuard, AllowsExactlyTheListedJobs) {
  const JobCase& c = GetParam();
  Venue venue;
  // The id has to be the one the command carries, or the guard would find no row and allow the
  // job.
  if (c.registered) add_device(venue, "dev-1", c.policy);
  for (std::string_view kind : kJobKinds) {
    std::string got =
        outcome(dispatched(venue.conn(), till_command(std::string(kind))));
    // Past the guard, a built handler answers for itself (here: the actor lacks the permission,
    // or the empty payload does not decode).
    const std::string passed =
        kind == "shelf_label.bind"
            ? "FORBIDDEN perm=catalog.write this account may not catalog.write"
        : kind == "order.correct_type"
            ? "FORBIDDEN perm=order.write this account may not order.write"
        : kind == "order.open" ? "INVARIANT invalid order.open payload: missing field `orderType`"
        : kind == "inventory.count" || kind == "inventory.receive"
            ? "FORBIDDEN perm=inventory.write this account may not inventory.write"
        : kind == "purchasing.receive"
            ? "FORBIDDEN perm=purchasing.read this account may not purchasing.read"
            : unavailable(kind);
    // The handler's own refusal proves that the guard let the command through. With OrdersOnly,
    // order.open gets as far as the missing orderType, while inventory.count stops at the job
    // refusal.
    EXPECT_EQ(got, c.allowed.contains(kind) ? passed : kJobOff) << kind;
  }
  // Kinds outside the six never meet the guard.
  EXPECT_EQ(outcome(dispatched(venue.conn(), till_command("ticket.bump"))),
            "INVARIANT invalid ticket.bump payload: missing field `ticketId`");
}

// The first five cases leave the job list unset in different ways and allow the six kinds; an
// empty list is set and allows none. Job names are compared with their case, and an unknown name
// such as "price" adds nothing. One job can open several kinds: "receive" covers both
// purchasing.receive and inventory.receive. BadLeave shows that an unreadable member outside the
// job list also voids the jobs listed beside it.
INSTANTIATE_TEST_SUITE_P(
    Policies, DeviceJobGuard,
    testing::Values(
        JobCase{"NoRow", std::nullopt, false, kJobKinds},
        JobCase{"NullPolicy", std::nullopt, true, kJobKinds},
        JobCase{"NoJobsMember", R"({"leave":"manager","biometrics":true})", true, kJobKinds},
        JobCase{"NullJobs", R"({"jobs":null})", true, kJobKinds},
        JobCase{"UnknownMember", R"({"colour":"red"})", true, kJobKinds},
        JobCase{"EmptyJobs", R"({"jobs":[]})", true, {}},
        JobCase{"OrdersOnly", R"({"jobs":["orders"]})", true, {"order.open", "order.correct_type"}},
        JobCase{"CaseDiffers", R"({"jobs":["Orders","LABELS"]})", true, {}},
        JobCase{"AllJobs", R"({"jobs":["orders","receive","count","labels"]})", true, kJobKinds},
        JobCase{"StockJobs", R"({"jobs":["receive","count","price"]})", true,
                {"purchasing.receive", "inventory.receive", "inventory.count"}},
        // A damaged policy grants nothing rather than everything.
        JobCase{"NotJson", "not json", true, {}},
        JobCase{"WrongType", R"({"jobs":"orders"})", true, {}},
        JobCase{"BadLeave", R"({"leave":"never","jobs":["orders"]})", true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceJobGuardLog, AnUnreadablePolicyIsLogged) {
  Venue venue;
  add_device(venue, "dev-1", "{oops");
  // The capture starts after the row is written, so the single line expected below comes from the
  // dispatch.
  util::LogCapture capture;
  EXPECT_EQ(outcome(dispatched(venue.conn(), till_command("inventory.count"))),
            kJobOff);
  auto lines = capture.messages("corvanto_pos_core::engine");
  ASSERT_EQ(lines.size(), 1u);
  // Only the start and the end are fixed; the parser's own words between the brackets may change.
  EXPECT_TRUE(lines[0].starts_with("device dev-1 has a policy that does not read (")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("); it is given no jobs")) << lines[0];
}

struct BasketCase {
  const char* name;
  friend void PrintTo(const BasketCase& c, std::ostream* os) { *os << c.name; }
  const char* kind;
  const char* payload;
  // The sender matters: "intake-bridge" may change a platform basket, and the id is compared with
  // its case.
  const char* staff;
  bool refused;
  // When null, the test only asserts that the answer is not the basket refusal, so the handler may
  // refuse for reasons of its own.
  const char* passed = nullptr;  // past the guard, a built handler's answer
};

class PlatformBasketGuard : public testing::TestWithParam<BasketCase> {};

TEST_P(PlatformBasketGuard, KeepsThePlatformsBasket) {
  const BasketCase& c = GetParam();
  Venue venue;
  // The four orders differ in their source: online and platform baskets are guarded, pos and kiosk
  // ones are not. The two lines let a command name its order indirectly, through a line id.
  add_order(venue, "pos-1", "pos");
  add_order(venue, "web-1", "online");
  add_order(venue, "plat-1", "platform");
  add_order(venue, "kiosk-1", "kiosk");
  add_line(venue, "line-web", "web-1");
  add_line(venue, "line-pos", "pos-1");
  auto cmd = till_command(c.kind, Json::parse(c.payload), "dev-1", c.staff);
  // Past the guard the kind's own handler answers; where a case names its answer, that one.
  const std::string got = outcome(dispatched(venue.conn(), cmd));
  if (c.refused)
    EXPECT_EQ(got, kBasket);
  else if (c.passed)
    EXPECT_EQ(got, c.passed);
  else
    EXPECT_NE(got, kBasket);
}

// A string orderId decides first, otherwise orderItemId leads to the order through its line. So
// orderId 7 with line-web resolves to web-1 and is refused, while pos-1 with the same line passes.
// A missing order or line, or a payload that is no object, is left to the handler. For
// order.update on a guarded order, guestCount, tabName or brand triggers the refusal, but a note
// alone or null values do not.
INSTANTIATE_TEST_SUITE_P(
    Orders, PlatformBasketGuard,
    testing::Values(
        BasketCase{"AddOnline", "item.add", R"({"orderId":"web-1"})", "s1", true},
        BasketCase{"AddPlatform", "item.add", R"({"orderId":"plat-1"})", "s1", true},
        BasketCase{"AddPos", "item.add", R"({"orderId":"pos-1"})", "s1", false},
        BasketCase{"AddOtherSource", "item.add", R"({"orderId":"kiosk-1"})", "s1", false},
        BasketCase{"IntakeBridge", "item.add", R"({"orderId":"web-1"})", "intake-bridge", false},
        BasketCase{"IntakeBridgeCase", "item.add", R"({"orderId":"web-1"})", "Intake-Bridge", true},
        BasketCase{"VoidByLine", "item.void", R"({"orderItemId":"line-web"})", "s1", true},
        BasketCase{"VoidByPosLine", "item.void", R"({"orderItemId":"line-pos"})", "s1", false},
        BasketCase{"VoidMissingLine", "item.void", R"({"orderItemId":"nope"})", "s1", false},
        BasketCase{"NumberOrderIdFallsToLine", "item.note",
                   R"({"orderId":7,"orderItemId":"line-web"})", "s1", true},
        BasketCase{"OrderIdWinsOverLine", "item.note",
                   R"({"orderId":"pos-1","orderItemId":"line-web"})", "s1", false},
        BasketCase{"MissingOrder", "order.void", R"({"orderId":"gone"})", "s1", false},
        BasketCase{"NoOrderNamed", "order.send", R"({})", "s1", false,
                   "INVARIANT invalid order.send payload: missing field `orderId`"},
        BasketCase{"PayloadNotObject", "order.send", R"(["web-1"])", "s1", false, "drafts"},
        BasketCase{"SplitOrders", "order.split_orders", R"({"orderId":"plat-1"})", "s1", true},
        BasketCase{"RemoveCharge", "order.remove_charge", R"({"orderId":"web-1"})", "s1", true},
        BasketCase{"UnguardedKind", "order.transfer", R"({"orderId":"web-1"})", "s1", false},
        BasketCase{"TenderUnguarded", "tender.apply", R"({"orderId":"plat-1"})", "s1", false},
        BasketCase{"UpdateNoteOnly", "order.update", R"({"orderId":"plat-1","note":"x"})", "s1",
                   false},
        BasketCase{"UpdateNullTable", "order.update",
                   R"({"orderId":"plat-1","tableId":null,"brand":null})", "s1", false},
        BasketCase{"UpdateGuests", "order.update", R"({"orderId":"plat-1","guestCount":4})", "s1",
                   true},
        BasketCase{"UpdateTab", "order.update", R"({"orderId":"web-1","tabName":"Ann"})", "s1",
                   true},
        BasketCase{"UpdateBrand", "order.update", R"({"orderId":"web-1","brand":"b2"})", "s1",
                   true},
        BasketCase{"UpdateTableOnPos", "order.update", R"({"orderId":"pos-1","tableId":"t1"})",
                   "s1", false},
        BasketCase{"UpdateFromBridge", "order.update", R"({"orderId":"web-1","tableId":"t1"})",
                   "intake-bridge", false},
        // The guard reads raw members: a payload the intake would refuse is still refused here
        // for the basket.
        BasketCase{"OverLongPayload", "item.add", R"({"orderId":"web-1","priceMinor":0.5})", "s1",
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// A table of recording handlers: the guards run before the handler, a check the row puts first
// runs before the payload is read, and the handler gets the decoded payload and the context.
struct Seen {
  // Static because the handlers are plain functions passed as template arguments and have no
  // object to record into. It outlives a single test, so a test that reads it has to clear it
  // first.
  static inline std::vector<std::string> calls;
};

struct NotePayload {
  std::string text;
  bool operator==(const NotePayload&) const = default;
};

// The decoder learns the members of the payload from this description. Refusing unknown members
// matters below: it makes a payload with an extra orderId undecodable, which exposes the order of
// guard and decoding.
constexpr auto describe(records::Tag<NotePayload>) {
  return records::record<NotePayload>("NotePayload", records::refuse_unknown,
                                      records::field("text", &NotePayload::text));
}

engine::Result<Drafts> note_handler(engine::Context& ctx, const NotePayload& p) {
  // The entry joins a piece of the command, of the payload and of the context, so one string
  // proves that the handler received all three.
  Seen::calls.push_back(ctx.command.type + " " + p.text + " " + ctx.business_date);
  return Drafts{records::EventDraft{"thing.done", std::string("o1"), Json{{"n", 1}}}};
}
// Takes the context but no payload, which is what lets it run before decoding. It refuses each
// time, so the note handler behind it must never be reached.
engine::Result<void> closed(engine::Context& ctx) {
  Seen::calls.push_back("first " + ctx.command.type);
  return std::unexpected(engine::reject(records::RejectionCode::Stale, "too late"));
}

// Wraps the typed handler into the form a table row holds; decoding happens inside the wrapper,
// after the guards.
constexpr auto note = engine::decoded<NotePayload, note_handler>;

// Each row varies one thing against the first, so a different answer can be traced to that one
// setting. The last row names no handler and relies on the default, which answers that the kind is
// unavailable.
constexpr DispatchEntry kTestTable[] = {
    {.kind = "a.note", .handler = note},
    {.kind = "a.closed", .handler = engine::decoded<NotePayload, note_handler, closed>},
    {.kind = "a.job", .handler = note, .job = "orders"},
    {.kind = "a.basket", .handler = note, .basket = BasketGuard::always},
    {.kind = "a.later"},
};

TEST(DispatchRows, GuardsAndFirstChecksRunBeforeTheHandlerWhichGetsItsPayloadAndContext) {
  Venue venue;
  add_order(venue, "web-1", "online");
  Seen::calls.clear();
  // The return type is spelled out because TRY may leave the lambda early with an error, while the
  // last line returns the dispatcher's result.
  auto run = [&](const char* kind, Json payload) -> engine::Result<Drafts> {
    const auto cmd = till_command(kind, std::move(payload));
    db::StatementCache statements;
    // The fixed time is what makes the business date 2024-05-02 in the recorded call at the end.
    auto ctx = TRY(engine::Context::make(venue.conn(), statements, cmd,
                                         *util::parse_rfc3339("2024-05-02T12:00:00Z")));
    return engine::validate_with(kTestTable, ctx);
  };
  auto done = run("a.note", Json{{"text", "hi"}});
  ASSERT_TRUE(done);
  EXPECT_EQ(*done, (Drafts{records::EventDraft{"thing.done", std::string("o1"), Json{{"n", 1}}}}));
  // The first 34 characters are exactly the expected prefix, up to the space after the colon; the
  // decoder's wording behind it is left open.
  EXPECT_EQ(outcome(run("a.note", Json{{"text", 5}})).substr(0, 34),
            "INVARIANT invalid a.note payload: ");
  // The first check's refusal wins over a payload that would not read.
  EXPECT_EQ(outcome(run("a.closed", Json{{"bad", 1}})), "STALE too late");
  EXPECT_EQ(outcome(run("a.later", Json{{"text", "x"}})), unavailable("a.later"));
  EXPECT_EQ(outcome(run("a.other", Json::object())), "NOT_FOUND unknown command type: a.other");

  // Registered only now, so the runs above had no policy in their way. The list holds count but
  // not orders, which a.job needs.
  add_device(venue, "dev-1", R"({"jobs":["count"]})");
  EXPECT_EQ(outcome(run("a.job", Json{{"text", "x"}})), kJobOff);
  // NotePayload does not know orderId, so decoding first would have answered INVARIANT; the basket
  // refusal shows that the guard came earlier.
  EXPECT_EQ(outcome(run("a.basket", Json{{"orderId", "web-1"}, {"text", "x"}})), kBasket);

  // Seven runs leave two entries: the unreadable payload, the missing handler, the unknown kind
  // and both guards each stopped before anything was recorded.
  EXPECT_EQ(Seen::calls, (std::vector<std::string>{"a.note hi 2024-05-02", "first a.closed"}));
}

TEST(DispatchStorage, ADatabaseErrorInAGuardIsAStorageError) {
  Venue venue;
  // With only a line id in the payload, the guard has to read this table to find the order. A
  // missing line passes the guard, but a failed query must surface as an error and not pass as "no
  // such line".
  venue.exec("DROP TABLE order_items");
  auto result = dispatched(venue.conn(), till_command("item.void", Json{{"orderItemId", "l1"}}));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is_storage()) << result.error().debug();
}

}  // namespace
