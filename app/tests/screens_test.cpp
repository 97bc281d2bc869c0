// The order screens' commands on a master: submitting, the order, kitchen and offline reads, and
// the customer displays' focus and showing reports. The real engine behind the real dispatcher;
// the venue is laid out through engine commands.
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "records/json_text.hpp"
#include "support/venue.hpp"
#include "util/time.hpp"
#include "util/log.hpp"

namespace screens_test {

namespace app = corvanto::app;
namespace engine = corvanto::engine;
namespace fs = std::filesystem;
using app::Answer;
using app::Json;

// The exact answer expected of a command that needs an engine when the device has none.
const Json kNotSetUp{{"kind", "internal"}, {"message", "device not set up"}};

// A one-section menu for the brand main. Each item names the tax rate std, which the fixture
// defines in its settings before it loads this menu.
Json soup_menu() {
  auto item = [](const char* id, std::int64_t price) {
    return Json{{"id", id}, {"name", Json{{"en", id}}}, {"priceMinor", price}, {"taxRate", "std"}};
  };
  return Json{{"brands", Json::array({Json{{"brand", "main"},
                                           {"sections", Json::array({Json{
                                                            {"id", "mains"},
                                                            {"items", Json::array({item("soup", 1000),
                                                                                   item("bread", 250)})}}})}}})}};
}

// One call as a page of `window` makes it; an asynchronous command runs at once.
Answer call_on(app::AppState& state, const std::string& name, Json args = Json::object(),
               const std::string& window = "main") {
  // A new dispatcher serves each call, so nothing is carried from one call to the next except what
  // the state holds. The task runner calls its task directly, which means an asynchronous command
  // has finished by the time dispatch returns and the tests need no waiting.
  app::Dispatcher dispatcher(app::built_in_handlers(), state, nullptr, [](auto task) { task(); });
  return app_test::dispatch(dispatcher, name, std::move(args), window);
}

// A master on a fresh venue in a temporary folder, its wall clock and display clock the test's.
class OrderScreens : public ::testing::Test {
 protected:
  OrderScreens() {
    // None of these is about opening the venue: each starts from a copy of one laid out for the
    // whole program.
    const fs::path db = dir_.path() / "corvanto.db";
    fs::copy_file(corvanto::support::blank_venue(), db);
    engine::EngineOptions options;
    // Both clocks read the fixture's members at each call, so a test moves time by assigning to
    // them. They capture this, and the engine must therefore not outlive the fixture.
    options.now = [this] { return now_; };
    options.display_clock = [this] { return display_now_; };
    auto created = engine::Engine::create(corvanto::support::connect_copy(db), std::move(options));
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed
    // start throws. Going on would dereference an engine that does not exist.
    if (!created) throw std::runtime_error(created.error().display());
    engine_ = std::move(*created);
    // The state and the fixture share one engine, which lets a test look at the database directly
    // beside the commands it sends.
    state_ = std::make_unique<app::AppState>(
        dir_.path(), app::Runtime(app::runtime::MasterRuntime{{}, engine_, db}));
    // The commands below are Ana's, as the main window's signed-in person.
    state_->sign_ins.sign_in("main", "ana");
    // Defines the rate std that the items of soup_menu() refer to by id.
    EXPECT_TRUE(engine_->settings().update_config({{"tax.rates", R"([{"id":"std","bp":2000}])"}}));
    EXPECT_TRUE(engine_->cache().update_catalog("main", "e1", corvanto::records::write_text(soup_menu())));
  }

  Answer ask(const std::string& name, Json args = Json::object()) { return call_on(*state_, name, std::move(args)); }
  // The answer of a call that must succeed.
  Json value(const std::string& name, Json args = Json::object()) {
    // EXPECT is used since a function that returns a value cannot use ASSERT. After a failure the
    // error's JSON is returned and the test runs on with it.
    Answer a = ask(name, std::move(args));
    EXPECT_TRUE(a.ok) << name << ": " << a.value.text();
    return a.value;
  }

  // The caller supplies the command id, so a test can send the same command again or reuse an id
  // on purpose. The staff id is ana, to match the sign-in of the main window; tests that speak for
  // someone else overwrite it.
  Json command(const std::string& kind, Json payload, const std::string& id) {
    return Json{{"commandId", id}, {"type", kind}, {"deviceId", "till-1"}, {"staffId", "ana"},
                {"issuedAt", "2026-03-14T12:00:00Z"}, {"payload", std::move(payload)}};
  }
  Answer submit(const std::string& kind, Json payload, const std::string& id) {
    return ask("submit_command", {{"command", command(kind, std::move(payload), id)}});
  }
  // The events of a command that must be stored.
  Json stored(const std::string& kind, Json payload) {
    // Each call gets an id of its own from the counter. A repeated id would be answered from the
    // stored events, or refused if the payload differs, instead of running.
    Answer a = submit(kind, std::move(payload), "c-" + std::to_string(++commands_));
    EXPECT_TRUE(a.ok) << kind << ": " << a.value.text();
    // A refused command gives an empty array, so a caller that takes the first event with at(0)
    // throws there instead of working with a missing id.
    return a.ok ? a.value.json().at("events") : Json::array();
  }
  std::string open_order(Json extra = Json::object()) {
    Json payload{{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}};
    // Merges the extra fields over the defaults, so a caller can add a field such as tabName or
    // replace one already set.
    payload.update(extra);
    // The order's id is chosen when the command runs and is read back from the first event it
    // stored.
    return stored("order.open", payload).at(0).at("orderId").get<std::string>();
  }
  void add(const std::string& order, const char* item, std::int64_t price) {
    stored("item.add", {{"orderId", order}, {"catalogItemId", item}, {"brand", "main"}, {"qty", 1},
                        {"unitPriceMinor", price}});
  }
  // Counts the rows of the event table itself. Comparing the count before and after a command
  // shows that a refusal or a repeat wrote nothing, whatever the answer says.
  long long event_count() {
    return engine_->with_conn([](SQLite::Database& conn) {
      return conn.execAndGet("SELECT COUNT(*) FROM order_events").getInt64();
    });
  }

  // Declared first so that it is destroyed last: the state and the engine let go of the database
  // before its folder is removed.
  app_test::ScratchDir dir_;
  // The venue's wall clock, where the test puts it.
  corvanto::util::Instant now_ = *corvanto::util::parse_rfc3339("2026-03-14T12:00:00.125Z");
  // Separate from the wall clock, so display reports can be aged without moving the business day.
  // It starts at the clock's zero point, and only differences count.
  std::chrono::steady_clock::time_point display_now_{};
  std::shared_ptr<engine::Engine> engine_;
  std::unique_ptr<app::AppState> state_;
  int commands_ = 0;
};

// ---- before set-up ----------------------------------------------------------------------

TEST(OrderScreensNotSetUp, ReadsAndPublishingFailQuestionsAnswerNothing) {
  app_test::ScratchDir dir;
  // Built from a folder alone, with no runtime, which is how the state stands before set-up.
  app::AppState state(dir.path());
  // Each of these needs the engine. The arguments are filled in for each command so that the
  // failure seen is the missing set-up and not a missing argument.
  const std::pair<const char*, Json> failing[] = {
      {"submit_command",
       {{"command", {{"commandId", "c-1"}, {"type", "order.open"}, {"deviceId", "till-1"}, {"staffId", "ana"},
                     {"issuedAt", "2026-03-14T12:00:00Z"}, {"payload", Json::object()}}}}},
      {"get_order", {{"orderId", "o"}}},
      {"list_orders", {{"openOnly", false}}},
      {"search_orders", {{"openOnly", false}}},
      {"order_checks", {{"orderId", "o"}}},
      {"sibling_orders", {{"orderId", "o"}}},
      {"even_split_preview", {{"orderId", "o"}, {"ways", 2}}},
      {"order_type_change_preview", {{"orderId", "o"}, {"orderType", "takeaway"}}},
      {"open_orders_summary", Json::object()},
      {"open_orders_at_close", Json::object()},
      {"get_business_date", Json::object()},
      {"get_order_events", {{"orderId", "o"}}},
      {"event_log", {{"types", Json::array()}}},
      {"event_type_counts", Json::object()},
      {"get_kds_tickets", {{"includeServed", false}}},
      {"get_order_tickets", {{"orderId", "o"}}},
      {"kitchen_print_misses", Json::object()},
      {"orders_to_send", Json::object()},
      {"orders_on_the_road", Json::object()},
      {"order_delivery_get", {{"orderId", "o"}}},
      {"last_delivery_address", {{"customerId", "c"}}},
      {"reservations_list", Json::object()},
      {"pre_orders_list", Json::object()},
      {"pre_order_rows", Json::object()},
      {"pre_order_get", {{"preOrderId", "p"}}},
      {"pre_order_production", {{"day", "2026-03-14"}}},
      {"list_offline_orders", Json::object()},
      {"discard_offline_order", {{"localOrderId", "offline-x"}}},
      {"set_display_focus", {{"orderId", "o"}}},
      {"set_display_scroll", {{"top", 0.5}}},
  };
  for (const auto& [name, args] : failing) {
    Answer a = call_on(state, name, args);
    EXPECT_FALSE(a.ok) << name;
    EXPECT_EQ(a.value, kNotSetUp) << name;
  }
  // These must succeed without an engine, each with its own empty value: null for a single thing,
  // an empty array for the list, and an absent screen for second_screen.
  const std::tuple<const char*, Json, Json> answering[] = {
      {"get_display_focus", {{"deviceId", "till-1"}}, nullptr},
      {"get_display_source_id", Json::object(), nullptr},
      {"report_display_showing", {{"orderId", "o"}, {"viewportW", 800}, {"viewportH", 600}}, nullptr},
      {"report_presence", {{"staffId", "ana"}}, nullptr},
      {"list_display_showing", Json::object(), Json::array()},
      {"second_screen", Json::object(), Json{{"present", false}, {"width", nullptr}, {"height", nullptr}}},
  };
  for (const auto& [name, args, expected] : answering) {
    Answer a = call_on(state, name, args);
    EXPECT_TRUE(a.ok) << name;
    EXPECT_EQ(a.value, expected) << name;
  }
}

// ---- submitting ---------------------------------------------------------------------------

TEST_F(OrderScreens, AWholeSaleThroughSubmitCommand) {
  stored("register.open", {{"openingFloatMinor", 10000}});
  const std::string order = open_order();
  add(order, "soup", 1000);
  add(order, "bread", 250);
  const Json fired = stored("order.send", {{"orderId", order}});
  ASSERT_FALSE(fired.empty());
  // Both items share one ticket here. The kitchen test further down routes bread to a bar and gets
  // two tickets from the same order.
  EXPECT_EQ(value("get_order_tickets", {{"orderId", order}}).size(), 1u);
  // The amount is exactly the total, 1000 + 250. Paying it in full closes the order with no
  // separate command, which the status below confirms.
  const Json tender = stored("tender.apply", {{"orderId", order}, {"method", "cash"}, {"amountMinor", 1250}});
  ASSERT_FALSE(tender.empty());
  const Json view = value("get_order", {{"orderId", order}});
  EXPECT_EQ(view.at("status"), "closed");
  // The menu prices add up to the total as they stand; the tax rate is not added on top.
  EXPECT_EQ(view.at("totalMinor"), 1250);
  EXPECT_EQ(view.at("items").size(), 2u);
}

TEST_F(OrderScreens, TheSameCommandTwiceAnswersItsStoredEvents) {
  // Built once and sent twice, so id and payload are identical. That is what makes the second one
  // a repeat and not a reuse of the id.
  const Json open = command("order.open", {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}}, "c-open");
  Answer first = ask("submit_command", {{"command", open}});
  ASSERT_TRUE(first.ok) << first.value.text();
  // The answer has exactly three members: events, duplicate and bufferedLocalOrderId. The last is
  // null because a master stores the command itself.
  EXPECT_EQ(first.value.json().size(), 3u) << first.value.text();
  EXPECT_EQ(first.value.json().at("duplicate"), false);
  EXPECT_EQ(first.value.json().at("bufferedLocalOrderId"), nullptr);
  // Taken after the first submission, so that any further event written by the repeat or by the
  // reused id would show.
  const auto events = event_count();

  Answer again = ask("submit_command", {{"command", open}});
  ASSERT_TRUE(again.ok) << again.value.text();
  EXPECT_EQ(again.value.json().at("duplicate"), true);
  EXPECT_EQ(again.value.json().at("events"), first.value.json().at("events")) << "the same seq and event ids";
  EXPECT_EQ(again.value.json().at("bufferedLocalOrderId"), nullptr);
  EXPECT_EQ(event_count(), events) << "nothing ran again";

  // Another payload under the same command id is not taken for the same command.
  Json other = open;
  other["payload"]["tabName"] = "Ann";
  Answer reused = ask("submit_command", {{"command", other}});
  EXPECT_FALSE(reused.ok);
  // The id is already bound to the first payload. Answering with the old events would tell the
  // page that its tab name had been stored.
  EXPECT_EQ(reused.value.json().at("kind"), "rejected") << reused.value.text();
  EXPECT_EQ(event_count(), events);
}

TEST_F(OrderScreens, ARefusalReachesThePageAsTheEngineGaveIt) {
  const std::string order = open_order();
  add(order, "soup", 1000);
  const Json void_order = command("order.void", {{"orderId", order}, {"reason", "spilt"}}, "c-void");
  Answer refused = ask("submit_command", {{"command", void_order}});
  ASSERT_FALSE(refused.ok);
  ASSERT_EQ(refused.value.json().at("kind"), "rejected") << refused.value.text();
  // A refusal is not stored, so the engine refuses the same command again, the same way.
  auto direct = engine_->handle_from(*corvanto::records::read<corvanto::records::Command>(void_order), std::nullopt);
  ASSERT_FALSE(direct);
  ASSERT_TRUE(direct.error().rejection());
  EXPECT_EQ(refused.value.json().at("rejection"), corvanto::records::to_json(*direct.error().rejection()));
  // The permission must be filled in here: it tells the page which right the person lacks. An
  // equal comparison alone would also pass with null on both sides.
  EXPECT_NE(refused.value.json().at("rejection").at("permission"), nullptr) << refused.value.text();
}

// A page submits as the person signed in on its window; once the window reports nobody there,
// the same command is refused and nothing is stored.
TEST_F(OrderScreens, ASubmittedCommandActsAsTheWindowsPerson) {
  const Json payload{{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}};
  Json as_ben = command("order.open", payload, "c-ben");
  as_ben["staffId"] = "ben";
  const auto events = event_count();
  // The window is signed in as ana while the command names ben. The staff id in a command is
  // checked against the window's person and is not believed by itself.
  Answer other = ask("submit_command", {{"command", as_ben}});
  ASSERT_FALSE(other.ok);
  EXPECT_EQ(other.value.json().at("rejection").at("message"), "this screen is signed in as someone else")
      << other.value.text();

  // Reporting a null staff id signs the window out. From here even a command in ana's own name is
  // refused, with a different message from the one for a wrong person.
  EXPECT_EQ(value("report_presence", {{"staffId", nullptr}}), nullptr);
  Answer gone = ask("submit_command", {{"command", command("order.open", payload, "c-ana")}});
  ASSERT_FALSE(gone.ok);
  EXPECT_EQ(gone.value.json().at("rejection").at("message"), "sign in on this screen first") << gone.value.text();
  EXPECT_EQ(event_count(), events) << "neither command was stored";
}

// The kitchen actor is taken only from the kitchen's window: the till, signed in or not, cannot
// speak for the kitchen, and a display may not submit at all.
TEST_F(OrderScreens, OnlyTheKitchenWindowActsAsTheKitchen) {
  const std::string order = open_order();
  add(order, "soup", 1000);
  // Soup alone is on the order, so the first event of sending it is the ticket, and its payload
  // carries the ticket id.
  const std::string ticket = stored("order.send", {{"orderId", order}}).at(0).at("payload").at("ticketId");
  // Sends the same bump as the kitchen actor kds from a chosen window. Each call takes a new
  // command id, so no attempt can be answered as a repeat of an earlier one.
  const auto bump = [&](const std::string& window, const std::string& id) {
    Json as_kitchen = command("ticket.bump", {{"ticketId", ticket}, {"to", "ready"}}, id);
    as_kitchen["staffId"] = "kds";
    return call_on(*state_, "submit_command", {{"command", as_kitchen}}, window);
  };
  // Reduces a refusal to its code and message for comparison. An accepted command, or an error
  // that is plain text and not an object, is returned whole, so an unexpected answer shows up in
  // the failure message instead of throwing.
  const auto refusal = [](const Answer& a) {
    return a.ok || !a.value.json().is_object() ? a.value.text()
                                        : a.value.json().at("rejection").at("code").get<std::string>() + " " +
                                              a.value.json().at("rejection").at("message").get<std::string>();
  };
  const auto events = event_count();
  EXPECT_EQ(refusal(bump("main", "k-1")), "UNAUTHENTICATED this screen is signed in as someone else");
  EXPECT_EQ(value("report_presence", {{"staffId", nullptr}}), nullptr);
  EXPECT_EQ(refusal(bump("main", "k-2")), "UNAUTHENTICATED sign in on this screen first");
  // The display is stopped by the access list before the command reaches the engine, so the answer
  // is a plain string and has no rejection object.
  EXPECT_EQ(bump("display-order", "k-3").value, "Command submit_command not allowed by ACL");
  EXPECT_EQ(event_count(), events) << "nothing the kitchen did not send was stored";

  Answer from_kitchen = bump("kds", "k-4");
  ASSERT_TRUE(from_kitchen.ok) << from_kitchen.value.text();
  // Reads the newest stored event to check who it is recorded under: the bump must carry the
  // kitchen actor's id and not that of a person.
  EXPECT_EQ(engine_->with_conn([&](SQLite::Database& conn) {
    return conn.execAndGet("SELECT actor_staff_id || ' ' || type FROM order_events ORDER BY seq DESC LIMIT 1")
        .getString();
  }), "kds ticket.bumped");
}

// ---- order reads --------------------------------------------------------------------------

TEST_F(OrderScreens, ListOrdersWithoutADateListsTheBusinessDayStillRunning) {
  // With a rollover hour of 6, half past midnight on the 15th still belongs to the business day of
  // the 14th. The setting and the clock come before the order, which is given its business date
  // when it opens.
  engine_->settings().update_config({{"businessDate.rolloverHour", "6"}});
  now_ = *corvanto::util::parse_rfc3339("2026-03-15T00:30:00.000Z");
  const std::string order = open_order();
  const Json today = value("list_orders", {{"businessDate", nullptr}, {"openOnly", false}});
  ASSERT_EQ(today.size(), 1u);
  EXPECT_EQ(today[0].at("id"), order);
  EXPECT_EQ(today[0].at("businessDate"), "2026-03-14");
  // Leaving the date out and passing null must mean the same thing, the running business day.
  EXPECT_EQ(value("list_orders", {{"openOnly", false}}), today);
  // The calendar date of the clock finds nothing, which shows that orders are filed by business
  // date.
  EXPECT_EQ(value("list_orders", {{"businessDate", "2026-03-15"}, {"openOnly", false}}), Json::array());
  EXPECT_EQ(value("get_business_date"), "2026-03-14");
}

TEST_F(OrderScreens, SearchesStopAtTheirLimitsAndIgnoreABlankQuery) {
  // 1001 orders: one past the event log's limit and far past the order search's.
  for (int i = 0; i < 1001; ++i) open_order({{"tabName", "tab " + std::to_string(i)}});

  // The search returns 500 of the 1001 orders and says it was cut short, so a page can tell a full
  // list from a partial one.
  Json search = value("search_orders", {{"openOnly", false}});
  EXPECT_EQ(search.at("rows").size(), 500u);
  EXPECT_EQ(search.at("truncated"), true);
  // Each opened order stores one event, so 1001 orders are just enough to pass the limit of 1000.
  // An empty list of types filters nothing out.
  Json log = value("event_log", {{"types", Json::array()}});
  EXPECT_EQ(log.at("rows").size(), 1000u);
  EXPECT_EQ(log.at("truncated"), true);

  // White space only searches for nothing in particular; any other text filters.
  EXPECT_EQ(value("search_orders", {{"openOnly", false}, {"query", "   "}}), search);
  EXPECT_EQ(value("event_log", {{"types", Json::array()}, {"query", " \t "}}), log);
  const Json counts = value("event_type_counts");
  EXPECT_EQ(value("event_type_counts", {{"query", "  "}}), counts);
  // A real query that matches nothing gives no rows. This proves that the equal answers above come
  // from blank text being ignored and not from the query never being used.
  EXPECT_EQ(value("search_orders", {{"openOnly", false}, {"query", "no such tab"}}).at("rows"), Json::array());
  EXPECT_EQ(value("event_type_counts", {{"query", "no such tab"}}), Json::array());
}

// A range of business dates runs from `from` to `to`, both included; either end may be left open.
TEST_F(OrderScreens, SearchesTakeTheirRangeFromItsFirstDayToItsLast) {
  const std::string first = open_order();
  now_ = *corvanto::util::parse_rfc3339("2026-03-15T12:00:00.125Z");
  const std::string second = open_order();
  // Gathers the ids into a set, so the cases compare which orders are found and not the order they
  // come in.
  const auto found = [&](Json from, Json to) {
    std::set<std::string> ids;
    // Kept in a variable because at() returns a reference into it. Looping directly over the rows
    // of a temporary could leave that reference pointing at a destroyed value.
    const Json search = value("search_orders", {{"from", from}, {"to", to}, {"openOnly", false}});
    for (const Json& row : search.at("rows"))
      ids.insert(row.at("id").get<std::string>());
    return ids;
  };
  struct Case {
    Json from, to;
    std::set<std::string> expected;
  };
  // One order lies on each of the two days. Equal ends must still find that day's order, null
  // leaves an end open, and the last range lies wholly after both orders.
  const Case cases[] = {
      {"2026-03-14", "2026-03-15", {first, second}}, {"2026-03-14", "2026-03-14", {first}},
      {"2026-03-15", "2026-03-15", {second}},        {"2026-03-15", nullptr, {second}},
      {nullptr, "2026-03-14", {first}},              {"2026-03-16", "2026-03-20", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(found(c.from, c.to), c.expected) << c.from << " to " << c.to;
}

TEST_F(OrderScreens, EvenSplitsAndUnknownOrders) {
  const std::string order = open_order();
  add(order, "soup", 1000);
  struct Case {
    std::int64_t ways;
    Json expected;
  };
  // 1000 in three parts leaves a remainder of 1, which goes to the first: 334 + 333 + 333. The
  // parts must add up to the total. Zero or negative ways answer an empty list, not an error.
  for (const Case& c : {Case{3, Json::array({334, 333, 333})}, Case{1, Json::array({1000})},
                        Case{0, Json::array()}, Case{-2, Json::array()}})
    EXPECT_EQ(value("even_split_preview", {{"orderId", order}, {"ways", c.ways}}), c.expected) << c.ways;
  // The largest split allowed: the limit itself is accepted and one more is refused.
  EXPECT_EQ(value("even_split_preview", {{"orderId", order}, {"ways", 1000}}).size(), 1000u);
  // More parts than a split can have is refused, not answered with fewer.
  Answer too_many = ask("even_split_preview", {{"orderId", order}, {"ways", 1001}});
  EXPECT_FALSE(too_many.ok);
  EXPECT_EQ(too_many.value,
            (Json{{"kind", "rejected"},
                  {"rejection", {{"code", "INVARIANT"}, {"message", "a bill is split into at most 1000 parts"},
                                 {"permission", nullptr}, {"reason", nullptr}}}}));

  // An unknown order is no failure for these reads: a single order answers null and the lists
  // answer empty. The split preview below differs and does fail.
  EXPECT_EQ(value("get_order", {{"orderId", "nope"}}), nullptr);
  EXPECT_EQ(value("order_checks", {{"orderId", "nope"}}), Json::array());
  // An order that exists but was never split has no checks either, the same answer as for an
  // unknown one.
  EXPECT_EQ(value("order_checks", {{"orderId", order}}), Json::array());
  EXPECT_EQ(value("sibling_orders", {{"orderId", "nope"}}), Json::array());
  EXPECT_EQ(value("get_order_events", {{"orderId", "nope"}}), Json::array());
  // One event for opening the order and one for the item.
  EXPECT_EQ(value("get_order_events", {{"orderId", order}}).size(), 2u);
  // Must exist before the call below, as it collects only what is logged while it is in place.
  corvanto::util::LogCapture capture;
  Answer unknown = ask("even_split_preview", {{"orderId", "nope"}, {"ways", 2}});
  EXPECT_FALSE(unknown.ok);
  // The page is told only that something went wrong inside. The cause goes to the log, where the
  // next check looks for it.
  EXPECT_EQ(unknown.value, (Json{{"kind", "internal"}, {"message", "internal error"}}));
  const auto lines = capture.messages();
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& m) { return m.starts_with("query failure: "); }));
}

// ---- kitchen reads --------------------------------------------------------------------------

TEST_F(OrderScreens, KitchenTicketsOfTodayByStationServedOnlyWhenAsked) {
  // Only bread has a route, to the bar. Soup matches no rule and goes to the kitchen, so one order
  // yields a ticket at each station.
  ASSERT_TRUE(engine_->settings().update_config({{"stations", R"([{"id":"kitchen"},{"id":"bar"}])"},
                                      {"routing", R"([{"match":{"catalogItemId":"bread"},"stationId":"bar"}])"}}));
  const std::string order = open_order();
  add(order, "soup", 1000);
  add(order, "bread", 250);
  // Keeps the ticket id by station, since a later step must serve the bar's ticket and leave the
  // other. Other kinds of event are skipped, as they need not carry a station.
  std::map<std::string, Json> ticket_at;
  for (const auto& e : stored("order.send", {{"orderId", order}}))
    if (e.at("type") == "ticket.fired") ticket_at[e.at("payload").at("station")] = e.at("payload").at("ticketId");
  ASSERT_EQ(ticket_at.size(), 2u);

  // Returns the stations that have tickets, with the station filter and the served flag passed as
  // a page would pass them.
  auto stations = [&](Json station_arg, bool served) {
    std::set<std::string> out;
    for (const auto& t : value("get_kds_tickets", {{"station", station_arg}, {"includeServed", served}}))
      out.insert(t.at("station").get<std::string>());
    return out;
  };
  using Set = std::set<std::string>;
  EXPECT_EQ(stations(nullptr, false), (Set{"bar", "kitchen"}));
  EXPECT_EQ(stations("bar", false), Set{"bar"});
  // An empty string is a real filter that matches no station. Only null means all stations.
  EXPECT_EQ(stations("", false), Set{});

  // Serving the bar's ticket takes it out of the default list, but it can still be had by asking
  // for served ones.
  stored("ticket.bump", {{"ticketId", ticket_at["bar"]}, {"to", "served"}});
  EXPECT_EQ(stations(nullptr, false), Set{"kitchen"});
  EXPECT_EQ(stations(nullptr, true), (Set{"bar", "kitchen"}));
  // The next business day has no tickets yet.
  now_ += std::chrono::hours(24);
  // Served tickets are asked for here, so the empty answer comes from the day having changed and
  // not from the bar's ticket being hidden.
  EXPECT_EQ(stations(nullptr, true), Set{});
}

// The bookings' reads pass their arguments through: a window of the book, a status of the
// pre-orders, one pre-order by id.
TEST_F(OrderScreens, TheBookAndThePreOrdersAreReadFromTheDevice) {
  // The rows are written straight into the tables, so the test depends on the reads alone. Each
  // table has one row to be found and one that the filter must leave out.
  engine_->with_conn([&](SQLite::Database& conn) {
    conn.exec(
        "INSERT INTO reservations (id, party_name, starts_at, duration_min, status, "
        "created_by_staff_id, created_at, updated_at) VALUES "
        "('r-1', 'Novak', '2026-03-14T19:00', 90, 'booked', 'mia', 't', 't'), "
        "('r-2', 'Horvat', '2026-03-15T19:00', 90, 'booked', 'mia', 't', 't');"
        "INSERT INTO pre_orders (id, number, customer_name, pickup_at, status, total_minor, "
        "created_by_staff_id, created_at, updated_at) VALUES "
        "('p-1', 1, 'Vera', '2026-03-14T16:00:00Z', 'open', 900, 'mia', 't', 't'), "
        "('p-2', 2, 'Ivo', '2026-03-14T17:00:00Z', 'cancelled', 450, 'mia', 't', 't');"
        "INSERT INTO pre_order_lines (pre_order_id, position, brand, catalog_item_id, name, qty, "
        "unit_price_minor, line_total_minor) VALUES ('p-1', 0, 'main', 'cake', 'Cake', 2, 450, 900);");
  });
  // The end of this window is not included as a day: r-2 at 19:00 on the 15th is left out although
  // `to` is the 15th. The order search treats its `to` differently and includes that day.
  Answer book = ask("reservations_list", {{"from", "2026-03-14"}, {"to", "2026-03-15"}});
  ASSERT_TRUE(book.ok) << book.value.text();
  ASSERT_EQ(book.value.json().size(), 1u);
  EXPECT_EQ(book.value.json()[0].at("reservationId"), "r-1");
  Answer open = ask("pre_orders_list", {{"status", "open"}});
  ASSERT_TRUE(open.ok);
  ASSERT_EQ(open.value.json().size(), 1u);
  // No payment was recorded for the pre-order, so nothing is held although its total is 900.
  EXPECT_EQ(open.value.json()[0].at("heldMinor"), 0);
  Answer rows = ask("pre_order_rows", {{"status", "open"}});
  ASSERT_TRUE(rows.ok) << rows.value.text();
  ASSERT_EQ(rows.value.json().size(), 1u);
  EXPECT_EQ(rows.value.json()[0].at("preOrderId"), "p-1");
  EXPECT_EQ(rows.value.json()[0].at("lineCount"), 1);
  // The row carries a short form of its lines, just quantity and name, so a list can be shown
  // without reading each pre-order.
  EXPECT_EQ(rows.value.json()[0].at("firstLines"), Json::parse(R"([{"qty":2,"name":"Cake"}])"));
  // Reading by id applies no status filter, so the cancelled pre-order is found. An unknown id
  // gives null.
  EXPECT_EQ(ask("pre_order_get", {{"preOrderId", "p-2"}}).value.json().at("status"), "cancelled");
  EXPECT_EQ(ask("pre_order_get", {{"preOrderId", "nope"}}).value, nullptr);
  // The day's production adds up what has to be made: the two cakes of p-1. The cancelled p-2 has
  // no lines and adds nothing.
  Answer production = ask("pre_order_production", {{"day", "2026-03-14"}});
  ASSERT_TRUE(production.ok);
  ASSERT_EQ(production.value.json().size(), 1u);
  EXPECT_EQ(production.value.json()[0].at("qty"), 2);
}

TEST_F(OrderScreens, PlatformOrderReadsAnswerFromTheMaster) {
  EXPECT_EQ(value("list_external_orders", {{"includeHandled", true}}), Json::array());
  // An unknown id answers null and is not an error, as with get_order.
  EXPECT_EQ(value("get_external_order", {{"externalOrderId", "x"}}), Json(nullptr));
  EXPECT_EQ(value("get_external_offer_counts", Json::object()), Json::array());
}

// ---- orders held offline ------------------------------------------------------------------

TEST_F(OrderScreens, OfflineOrdersAreListedAndDiscarded) {
  EXPECT_EQ(value("list_offline_orders"), Json::array());
  // Nothing on a master writes these rows; they go in as a replica's buffer leaves them.
  engine_->with_conn([&](SQLite::Database& conn) {
    // The command's JSON is placed between single quotes in the statement, so none of its values
    // may contain an apostrophe.
    conn.exec("INSERT INTO offline_commands (local_order_id, command, status, created_at) VALUES "
              "('offline-a', '" + command("order.open", {{"brand", "main"}, {"tabName", "Ann"}}, "a").dump() +
              "', 'pending', '2026-03-14T11:00:00.000Z')");
  });
  const Json listed = value("list_offline_orders");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].at("localOrderId"), "offline-a");
  // The row has no column for the tab name; it is read out of the payload of the held command.
  EXPECT_EQ(listed[0].at("tabName"), "Ann");
  EXPECT_EQ(listed[0].at("status"), "pending");
  // The second round discards an order that is already gone. It must succeed in the same way, so a
  // page may repeat the call without harm.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(value("discard_offline_order", {{"localOrderId", "offline-a"}}), nullptr);
    EXPECT_EQ(value("list_offline_orders"), Json::array());
  }
}

// ---- customer displays --------------------------------------------------------------------

TEST_F(OrderScreens, ShowingReportsCountFifteenSecondsAndNeedAnOrder) {
  using std::chrono::seconds;
  const std::string master = value("get_display_source_id");
  // A master names itself as the source of its displays, and the reports below are listed under
  // this id.
  EXPECT_EQ(master, engine_->devices().master_device_id());
  // Only the width is given, without a height. The report still counts, but the listing must leave
  // the viewport out altogether.
  EXPECT_EQ(value("report_display_showing", {{"orderId", "o-1"}, {"viewportW", 800}}), nullptr);
  display_now_ += seconds(14);
  EXPECT_EQ(value("list_display_showing"),
            (Json::array({Json{{"deviceId", master}, {"orderId", "o-1"}}})))
      << "one number alone is no viewport";
  // This brings the age to exactly 15 seconds, which is already too old: a report counts only
  // while it is younger than that.
  display_now_ += seconds(1);
  EXPECT_EQ(value("list_display_showing"), Json::array());

  // A new report starts its own fifteen seconds. The height keeps its fraction, so sizes are not
  // cut to whole numbers.
  value("report_display_showing", {{"orderId", "o-2"}, {"viewportW", 1280}, {"viewportH", 720.5}});
  EXPECT_EQ(value("list_display_showing"),
            (Json::array({Json{{"deviceId", master}, {"orderId", "o-2"}, {"viewportW", 1280}, {"viewportH", 720.5}}})));
  // A report without an order replaces the display's earlier one, which is still fresh, so the
  // display leaves the list at once instead of ageing out.
  value("report_display_showing", {{"orderId", nullptr}, {"viewportW", 1280}, {"viewportH", 720}});
  EXPECT_EQ(value("list_display_showing"), Json::array()) << "a display showing no order";
}

TEST_F(OrderScreens, FocusAndScrollArePublishedUnderTheMastersId) {
  const std::string master = engine_->devices().master_device_id();
  // The subscriptions come before the first publication, since try_receive() below does not wait
  // for messages.
  auto focus = engine_->live().subscribe_focus();
  auto scroll = engine_->live().subscribe_scroll();
  EXPECT_EQ(value("set_display_focus", {{"orderId", "o-1"}}), (Json{{"deviceId", master}, {"orderId", "o-1"}}));
  EXPECT_EQ(value("get_display_focus", {{"deviceId", master}}), "o-1");
  EXPECT_EQ(value("set_display_focus", {{"orderId", nullptr}}), (Json{{"deviceId", master}, {"orderId", nullptr}}));
  // A cleared focus reads as null, and so does that of a device that never set one; a reader
  // cannot tell the two apart.
  EXPECT_EQ(value("get_display_focus", {{"deviceId", master}}), nullptr);
  EXPECT_EQ(value("get_display_focus", {{"deviceId", "till-9"}}), nullptr);
  // Both changes are received in the order they were made, including the clearing one. The second
  // is not merged into the first.
  EXPECT_EQ(focus.try_receive(), (engine::DisplayFocus{master, "o-1"}));
  EXPECT_EQ(focus.try_receive(), (engine::DisplayFocus{master, std::nullopt}));

  EXPECT_EQ(value("set_display_scroll", {{"top", 0.25}}), (Json{{"deviceId", master}, {"top", 0.25}}));
  EXPECT_EQ(scroll.try_receive(), (engine::DisplayScroll{master, 0.25}));
  EXPECT_EQ(value("report_presence", {{"staffId", "ana"}}), nullptr);
  // No second screen has been recorded for this state, so a master gives the same absent answer as
  // a device before set-up.
  EXPECT_EQ(value("second_screen"), (Json{{"present", false}, {"width", nullptr}, {"height", nullptr}}));
}

// Through the program's own set-up: the master's forwarders carry a focus into every window.
TEST(OrderScreensSetUp, EveryWindowReceivesTheFocus) {
  app_test::ScratchDir dir;
  // Stands in for the windows and records what is emitted. It is declared outside the block below
  // because the runtime emits to it until it has ended.
  app_test::RecordingShell shell;
  std::string master;
  {
    auto state = app::set_up_device(shell, dir.path(), true);
    ASSERT_TRUE(state) << state.error();
    Answer a = call_on(**state, "set_display_focus", {{"orderId", nullptr}});
    ASSERT_TRUE(a.ok) << a.value.text();
    // Set-up gives the device its id, so the test learns it from the answer and uses it in the
    // payload it expects.
    master = a.value.json().at("deviceId");
    EXPECT_FALSE(master.empty());
  }  // the runtime ends here: its forwarders deliver what they hold, then stop
  const Json expected{{"deviceId", master}, {"orderId", nullptr}};
  // Read only after the runtime has ended. Forwarding runs apart from the command's answer, so a
  // look inside the block could come too early.
  const auto emitted = shell.emitted();
  // One match is enough, since other events may have been emitted too. An event without a label is
  // addressed to no single window, which is what makes it reach every one.
  EXPECT_TRUE(std::ranges::any_of(emitted, [&](const auto& e) {
    return e.event == "corvanto://display-focus" && e.payload == expected && !e.label;
  }));
}

}  // namespace screens_test
