// The assistant's tools over a real venue database: who sees which tool, how arguments are read,
// the reads held short while the venue trades, and the one currency an answer is in.
#include <gtest/gtest.h>

#include "agent/tools/catalogue.hpp"
#include "agent/tools/gates.hpp"
#include "agent/tools/run.hpp"
#include "queries/reports_sales.hpp"
#include "support/trading.hpp"
#include "support/venue.hpp"
#include "util/log.hpp"

namespace tools_test {

using namespace corvanto;
using namespace corvanto::agent::tools;

std::vector<std::string> names(const Json& listed) {
  std::vector<std::string> out;
  for (const auto& entry : listed) out.push_back(entry["name"]);
  return out;
}

class Tools : public ::testing::Test {
 protected:
  Tools() {
    venue.store("permissions",
                R"({"roles":{"clerk":{"grants":["sales.read"]},"boss":"full","reader":{"grants":["reports.read"]}}})");
    venue.add_staff({"s-clerk", "Cleo", "clerk"});
    venue.add_staff({"s-boss", "Bo", "boss"});
    venue.add_staff({"s-read", "Ray", "reader"});
  }
  SQLite::Database& conn() { return venue.conn(); }
  Answer call(const std::string& name, const Json& args, const std::string& who = "s-boss") {
    return agent::tools::call(conn(), who, name, args);
  }
  std::string refusal(const std::string& name, const Json& args, const std::string& who = "s-boss") {
    auto answer = call(name, args, who);
    return answer ? "answered: " + answer->dump() : answer.error();
  }
  void open_session() {
    conn().exec("INSERT INTO register_sessions (id, business_date, device_id, opened_by_staff_id, opened_at, "
                "opening_float_minor) VALUES ('r', '2025-01-01', 'x', 's-boss', '2025-01-01T08:00:00.000Z', 0)");
  }
  support::Venue venue;
};

TEST_F(Tools, EachPersonListsOnlyTheToolsTheirRoleGrants) {
  EXPECT_EQ(names(list(conn(), "s-clerk")),
            (std::vector<std::string>{"venue_facts", "orders_list", "orders_search", "order_get", "order_events"}));
  const auto all = names(list(conn(), "s-boss"));
  ASSERT_EQ(all.size(), 21u);
  std::vector<std::string> in_order;
  for (const auto& tool : table()) in_order.push_back(std::string(tool.name));
  EXPECT_EQ(all, in_order);
  EXPECT_EQ(all.back(), "catalog");
  venue.add_staff({"s-none", "Nia", "nothing"});
  EXPECT_EQ(names(list(conn(), "s-none")), std::vector<std::string>{"venue_facts"});

  const Json first = list(conn(), "s-clerk")[0];
  std::vector<std::string> keys;
  for (const auto& [key, _] : first.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"annotations", "description", "inputSchema", "name", "title"}));
  EXPECT_EQ(first["annotations"].dump(), R"({"destructiveHint":false,"openWorldHint":false,"readOnlyHint":true})");
  EXPECT_EQ(table()[1].input_schema.dump(),
            R"({"additionalProperties":false,"properties":{"from":{"description":"First business date to include, YYYY-MM-DD. Inclusive.","type":"string"},"to":{"description":"Last business date to include, YYYY-MM-DD. Inclusive.","type":"string"}},"required":["from","to"],"type":"object"})");
  for (const auto& tool : table()) {
    const std::string text(tool.description);
    EXPECT_EQ(text.find("Bolt"), std::string::npos) << tool.name;
    EXPECT_EQ(text.find("Wolt"), std::string::npos) << tool.name;
  }
}

TEST_F(Tools, APermissionLostBetweenCallsIsSeenByTheNextCall) {
  EXPECT_EQ(names(list(conn(), "s-read"))[1], "report_days");
  venue.store("permissions", R"({"roles":{"reader":{"grants":["sales.read"]}}})");
  const auto listed = names(list(conn(), "s-read"));
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "report_days"), 0);
  EXPECT_EQ(refusal("report_days", Json{{"from", "2026-01-01"}, {"to", "2026-01-02"}}, "s-read"),
            "The person this assistant acts as may not reports.read, so report_days is not available to it. A venue "
            "manager can change that in Settings, People.");
  for (const char* wrong : {"Report_days", "report_days ", "nothing"})
    EXPECT_EQ(refusal(wrong, Json::object()), fmt::format("There is no tool called {}.", wrong));
}

// A manager deactivated (or never on the roster) leaves an assistant that lists and answers
// nothing, not even the facts that need no permission.
TEST_F(Tools, ADeactivatedPersonsAssistantAnswersNothing) {
  venue.add_staff({"s-gone", "Gus", "boss", /*active=*/false});
  for (const char* who : {"s-gone", "nobody"}) {
    EXPECT_TRUE(list(conn(), who).empty()) << who;
    for (const char* tool : {"venue_facts", "report_days"})
      EXPECT_EQ(refusal(tool, Json{{"from", "2026-01-01"}, {"to", "2026-01-02"}}, who), kNoLongerActive) << who;
  }
  EXPECT_TRUE(call("venue_facts", Json::object(), "s-boss"));
}

TEST_F(Tools, ArgumentsAreReadTrimmedShapedAndClamped) {
  EXPECT_EQ(date_arg(Json{{"businessDate", " 2026-03-07 "}}, conn()).value(), "2026-03-07");
  EXPECT_EQ(date_arg(Json{{"businessDate", "2026-13-45"}}, conn()).value(), "2026-13-45");
  EXPECT_TRUE(date_arg(Json{{"businessDate", "   "}}, conn()).has_value());
  for (const char* bad : {"2026/03/07", "26-03-07", "2026-03-07T00:00"})
    EXPECT_EQ(date_arg(Json{{"businessDate", bad}}, conn()).error(),
              fmt::format("businessDate must be a business date shaped YYYY-MM-DD; got \"{}\".", bad));
  EXPECT_EQ(range_args(Json{{"to", "bad"}}, conn()).error(), "from is required.");
  EXPECT_EQ(range_args(Json{{"from", "2026-01-01"}}, conn()).error(), "to is required.");
  EXPECT_EQ(range_args(Json{{"from", "2026-01-02"}, {"to", "2026-01-01"}}, conn()).error(),
            "from (2026-01-02) is after to (2026-01-01).");
  EXPECT_TRUE(range_args(Json{{"from", "2026-01-02"}, {"to", "2026-01-02"}}, conn()));

  const std::vector<std::pair<Json, std::int64_t>> limits = {
      {0, 1}, {-5, 1}, {50, 50}, {5000, 500}, {50.0, 100}, {50.5, 100}, {"50", 100}, {true, 100}, {nullptr, 100},
      {Json(std::uint64_t(1) << 63), 100}};
  for (const auto& [given, limit] : limits) EXPECT_EQ(opt_limit(Json{{"limit", given}}, 100, 500), limit) << given;
  EXPECT_EQ(opt_limit(Json::array(), 200, 1000), 200);

  EXPECT_EQ(search_scope_sentence({}, {}, false, {}, {}, 0, false), "0 orders over every date the venue holds.");
  EXPECT_EQ(search_scope_sentence({}, {}, false, {}, {}, 0, true),
            "0 orders over every date the venue holds. The limit cut this short \u2014 these are not all of them, so "
            "do not count them as a total.");
  EXPECT_EQ(search_scope_sentence("2026-01-01", "2026-01-31", true, "T\"4", "c-9", 12, false),
            "12 open orders between business dates 2026-01-01 and 2026-01-31, matching \"T\\\"4\", for customer c-9.");
}

TEST_F(Tools, WhileTradingLongAndOpenRangesAreRefused) {
  const auto cap = [](int span, int limit) {
    return fmt::format(
        "That range covers {} days and a register session is open. While the venue is trading, a read here is "
        "capped at {} days so it does not compete with the till. Ask for a narrower range, or ask again after the "
        "close.",
        span, limit);
  };
  // Outside a session nothing is capped, not even a day the calendar lacks.
  EXPECT_FALSE(in_service_range_gate(conn(), "2000-02-30", "2099-12-31"));
  EXPECT_FALSE(open_range_gate(conn(), std::nullopt, std::nullopt));
  open_session();
  EXPECT_FALSE(in_service_range_gate(conn(), "2025-01-01", "2025-04-02"));
  EXPECT_EQ(in_service_range_gate(conn(), "2025-01-01", "2025-04-03").value_or(""), cap(93, 92));
  EXPECT_EQ(in_service_range_gate(conn(), "2000-02-30", "2099-12-31").value_or(""),
            "That range names a day that is not on the calendar: 2000-02-30. While the venue is trading, give real "
            "dates, or ask again after the close.");
  // Ten characters are not yet a date: the separators and the digits are read too.
  for (const char* odd : {"2024x01x05", "2024-01-5 ", "+024-01-05"})
    EXPECT_EQ(in_service_range_gate(conn(), odd, "2025-01-01").value_or(""),
              fmt::format("That range names a day that is not on the calendar: {}. While the venue is trading, give "
                          "real dates, or ask again after the close.",
                          odd))
        << odd;
  EXPECT_EQ(open_range_gate(conn(), std::nullopt, "2025-01-01").value_or(""),
            "A register session is open, and a read with no `from` date covers the whole history. While the venue is "
            "trading, give a `from` and a `to` date, or ask again after the close.");
  EXPECT_EQ(open_range_gate(conn(), "2025-01-02", "2025-01-01").value_or(""), "from (2025-01-02) is after to (2025-01-01).");
  EXPECT_TRUE(open_range_gate(conn(), "2000-01-01", std::nullopt));

  const std::vector<std::pair<std::string, std::int64_t>> settings = {
      {" 30 ", 30}, {"+30", 30}, {"0", 92}, {"-5", 92}, {"\"30\"", 92}, {"abc", 92}};
  for (const auto& [stored, limit] : settings) {
    venue.store("agent.maxRangeDaysInService", stored);
    EXPECT_EQ(max_range_days(conn()), limit) << stored;
  }
  venue.store("agent.maxRangeDaysInService", "30");
  EXPECT_EQ(refusal("report_days", Json{{"from", "2025-01-01"}, {"to", "2025-01-31"}}), cap(31, 30));
  EXPECT_TRUE(call("report_days", Json{{"from", "2025-01-01"}, {"to", "2025-01-30"}}));
}

TEST_F(Tools, AnswersStateTheirOneCurrencyAndRefuseTwo) {
  support::add_orders(conn(), 3);
  conn().exec("UPDATE orders SET currency = 'EUR', currency_digits = 2");
  auto one = money_for(conn(), "2026-01-01", "2026-01-01");
  ASSERT_TRUE(one && *one);
  EXPECT_EQ((**one).dump(),
            R"({"currency":"EUR","minorUnitDigits":2,"says":"Every amount below is a whole number of minor units in this currency."})");
  conn().exec("UPDATE orders SET currency = 'USD' WHERE id = 'o1'");
  EXPECT_EQ(money_for(conn(), "2026-01-01", "2026-01-01").error(),
            "These days are in 2 currencies (EUR, USD) \u2014 totals are not summed across a currency change. Each "
            "day's own figures stand. Ask for one currency's days at a time.");
  conn().exec("UPDATE orders SET currency = 'EUR'");
  const auto days = call("report_days", Json{{"from", "2026-01-01"}, {"to", "2026-01-02"}});
  ASSERT_TRUE(days) << days.error();
  EXPECT_EQ((*days)["rows"], records::to_json(queries::report_range_days(conn(), "2026-01-01", "2026-01-02").value()));
  EXPECT_EQ((*days)["money"]["currency"], "EUR");
  conn().exec("UPDATE orders SET status = 'voided'");
  const auto voided = call("report_days", Json{{"from", "2026-01-01"}, {"to", "2026-01-01"}});
  ASSERT_TRUE(voided) << voided.error();
  EXPECT_FALSE(voided->contains("money"));
  EXPECT_EQ((*voided)["scope"]["basis"], "business date, inclusive at both ends");
}

TEST_F(Tools, RowToolsReadTheVenuesOwnRecords) {
  venue.add_staff({"s-4", "Dee", "clerk", /*active=*/false});
  venue.add_staff({"s-5", "Eve", "clerk", /*active=*/false});
  const auto staff = call("staff_list", Json::object());
  ASSERT_TRUE(staff) << staff.error();
  EXPECT_EQ((*staff)["scope"]["says"], "5 people on the roster, 3 of them active.");
  EXPECT_FALSE((*staff)["rows"][0].contains("pinHash"));

  support::add_orders(conn(), 2, "open");
  support::add_orders(conn(), 1, "closed", 3);
  const auto listed = call("orders_list", Json{{"businessDate", "2026-01-01"}, {"openOnly", "true"}});
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ((*listed)["rows"].size(), 3u);
  EXPECT_EQ((*listed)["scope"]["says"], "3 orders, open and closed on business date 2026-01-01.");
  EXPECT_EQ(refusal("order_get", Json{{"orderId", " zz "}}), "There is no order with the id zz.");
  EXPECT_EQ(refusal("order_get", Json::object()), "orderId is required.");
  const auto events = call("order_events", Json{{"orderId", "zz"}});
  ASSERT_TRUE(events) << events.error();
  EXPECT_EQ((*events)["scope"]["says"], "0 events on order zz, oldest first.");

  conn().exec("INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, order_id, "
              "actor_staff_id, device_id, payload, created_at) VALUES "
              "(1, 1, 'e1', 'c1', '2026-01-01', 'order.opened', 1, 'o1', 's-boss', 'm', '{}', '2026-01-01T10:00:00Z'),"
              "(1, 2, 'e2', 'c2', '2026-01-01', 'timeclock.clocked_in', 1, NULL, 's-boss', 'm', '{}', '2026-01-01T10:00:00Z'),"
              "(1, 3, 'e3', 'c3', '2026-01-01', 'loyalty.earned', 1, NULL, 's-boss', 'm', '{}', '2026-01-01T10:00:00Z'),"
              "(1, 4, 'e4', 'c4', '2026-01-01', 'order.note', 1, 'o1', 's-boss', 'm', '{}', '2026-01-01T10:00:00Z')");
  const auto everything = call("event_log", Json::object());
  ASSERT_TRUE(everything) << everything.error();
  EXPECT_EQ((*everything)["rows"].size(), 2u);
  EXPECT_EQ((*everything)["scope"]["says"], "2 events over the whole log. That is all of them.");
  const auto asked = call("event_log", Json{{"types", Json::array({"order.opened", 5, "timeclock.clocked_in"})}});
  ASSERT_TRUE(asked) << asked.error();
  EXPECT_EQ((*asked)["rows"].size(), 1u);
  EXPECT_EQ((*asked)["rows"][0]["eventType"], "order.opened");
  open_session();
  EXPECT_EQ(refusal("orders_search", Json::object()).substr(0, 26), "A register session is open");
}

TEST_F(Tools, VenueFactsAnswerEveryoneAndAFailedReadSaysLittle) {
  venue.add_staff({"s-none", "Nia", "nothing"});
  const auto facts = call("venue_facts", Json::object(), "s-none");
  ASSERT_TRUE(facts) << facts.error();
  EXPECT_FALSE(facts->contains("money"));
  EXPECT_EQ((*facts)["scope"]["says"], "This venue, as it stands right now.");
  EXPECT_TRUE((*facts)["rows"]["businessDateToday"].is_string());

  util::LogCapture logs;
  conn().exec("DROP TABLE register_sessions");
  EXPECT_EQ(refusal("report_days", Json{{"from", "2026-01-01"}, {"to", "2026-01-01"}}),
            "this venue's records could not be read just now.");
  const auto lines = logs.messages();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& m) { return m.starts_with("agent tool query failed: "); }));
}

// The name and the VAT rate reach the model as the engine reads them: a name an older first run
// stored as a JSON string without its quotes, and only a whole rate of at least 1 basis point.
TEST_F(Tools, VenueSettingsReachTheModelAsTheEngineReadsThem) {
  const std::vector<std::pair<std::optional<std::string_view>, Json>> names{
      {R"("Rosa")", "Rosa"}, {"Rosa", "Rosa"}, {R"("Ro \"sa\"")", "Ro \"sa\""}, {std::nullopt, nullptr}};
  for (const auto& [stored, expected] : names) {
    venue.store_or_erase("venue.name", stored);
    const auto facts = call("venue_facts", Json::object());
    ASSERT_TRUE(facts) << facts.error();
    EXPECT_EQ((*facts)["rows"]["venueName"], expected) << stored.value_or("(absent)");
  }
  const std::vector<std::pair<std::optional<std::string_view>, Json>> rates{
      {"2000", 2000}, {" 2000 ", 2000}, {"-5", 0}, {"2000.5", 0}, {"0", 0}, {"\"x\"", 0}, {std::nullopt, nullptr}};
  for (const auto& [stored, expected] : rates) {
    venue.store_or_erase("venue.vatRateBp", stored);
    const auto terms = call("platform_terms_and_campaigns", Json::object());
    ASSERT_TRUE(terms) << terms.error();
    EXPECT_EQ((*terms)["rows"]["venueVatRateBp"], expected) << stored.value_or("(absent)");
  }
}

}  // namespace tools_test
