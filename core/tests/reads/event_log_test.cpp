// The event log as the screens and the assistant read it.
#include <gtest/gtest.h>

#include "queries/event_log.hpp"
#include "reads/reads_rows.hpp"
#include "support/venue.hpp"

namespace event_log_test {

namespace q = corvanto::queries;
namespace rows = corvanto::reads_rows;
using Opt = std::optional<std::string>;
using Strings = std::vector<std::string>;

struct EventLog : ::testing::Test {
  corvanto::support::Venue venue;
  SQLite::Database& conn = venue.conn();

  void event(std::int64_t epoch, std::int64_t seq, const std::string& type,
             const rows::Cols& o = {}) {
    const std::string id = std::to_string(epoch) + "-" + std::to_string(seq);
    rows::insert(conn, "order_events",
                 {{"epoch", epoch}, {"seq", seq}, {"event_id", "ev-" + id},
                  {"command_id", "cmd-" + id}, {"business_date", rows::kDay}, {"type", type},
                  {"v", 1}, {"actor_staff_id", "s1"}, {"device_id", "till"}, {"payload", "{}"},
                  {"created_at", rows::kAt}},
                 o);
  }

  Strings ids(const q::EventSearchResult& r) {
    Strings out;
    for (const auto& row : r.rows) out.push_back(row.event_id);
    return out;
  }

  q::EventSearchResult log(Strings types = {}, Opt query = {}, std::int64_t limit = 1000,
                           Strings withheld = {}, Opt from = {}, Opt to = {}) {
    auto r = q::event_log_withholding(conn, from, to, types, {}, query, limit, withheld);
    EXPECT_TRUE(r) << r.error().message;
    return std::move(*r);
  }
};

TEST_F(EventLog, NewestFirstAcrossEpochsWithOrderAndActorJoined) {
  conn.exec("INSERT INTO staff (id, name, role) VALUES ('s1', 'Ana', 'waiter')");
  rows::order(conn, "o1", {{"order_number", 17}});
  event(1, 9, "order.opened", {{"order_id", "o1"}});
  event(2, 1, "item.added", {{"order_id", "o1"}, {"actor_staff_id", "gone"}});
  event(1, 10, "config.updated");

  const auto r = log();
  EXPECT_EQ(ids(r), (Strings{"ev-2-1", "ev-1-10", "ev-1-9"}));
  EXPECT_FALSE(r.truncated);
  // An actor no longer in staff and an event without an order are still listed.
  EXPECT_EQ(r.rows[0].actor_name, std::nullopt);
  EXPECT_EQ(r.rows[1].order_number, std::nullopt);
  EXPECT_EQ(corvanto::records::to_text(r.rows[2]),
            R"({"epoch":1,"seq":9,"eventId":"ev-1-9","commandId":"cmd-1-9",)"
            R"("businessDate":"2024-05-01","eventType":"order.opened","orderId":"o1",)"
            R"("orderNumber":17,"actorStaffId":"s1","actorName":"Ana","deviceId":"till",)"
            R"("createdAt":"2024-05-01T10:00:00Z","payload":"{}"})");
}

TEST_F(EventLog, CappedAtTheLimit) {
  for (int seq = 1; seq <= 3; ++seq) event(1, seq, "order.opened");
  struct Case {
    std::int64_t limit;
    std::size_t rows;
    bool truncated;
  };
  for (const auto& c : {Case{2, 2, true}, Case{3, 3, false}, Case{4, 3, false}, Case{0, 0, true},
                        Case{-1, 0, true}}) {
    const auto r = log({}, {}, c.limit);
    EXPECT_EQ(r.rows.size(), c.rows) << c.limit;
    EXPECT_EQ(r.truncated, c.truncated) << c.limit;
  }
  EXPECT_EQ(ids(log({}, {}, 2)), (Strings{"ev-1-3", "ev-1-2"}));
}

TEST_F(EventLog, FreeTextMatchesNamesPayloadsIdsAndOrderNumbersAsText) {
  conn.exec("INSERT INTO staff (id, name, role) VALUES ('s-a', 'ALICE', 'waiter'), "
            "('s-b', 'Bob', 'waiter')");
  rows::order(conn, "oA", {{"order_number", 170}});
  rows::order(conn, "oB", {{"order_number", 217}});
  rows::order(conn, "oC", {{"order_number", 18}});
  event(1, 1, "order.opened", {{"actor_staff_id", "s-a"}});
  event(1, 2, "order.updated", {{"actor_staff_id", "s-b"}, {"payload", R"({"tabName":"Alice's"})"}});
  event(1, 3, "order.updated", {{"actor_staff_id", "s-b"}});
  event(1, 4, "order.opened", {{"order_id", "oA"}});
  event(1, 5, "order.opened", {{"order_id", "oB"}});
  event(1, 6, "order.opened", {{"order_id", "oC"}});

  EXPECT_EQ(ids(log({}, "  Alice ")), (Strings{"ev-1-2", "ev-1-1"}));
  EXPECT_EQ(ids(log({}, "17")), (Strings{"ev-1-5", "ev-1-4"}));
  // A blank query filters nothing.
  EXPECT_EQ(log({}, "   ").rows.size(), 6u);
}

TEST_F(EventLog, KindsAndThePrivacyFilter) {
  event(1, 1, "order.opened");
  event(1, 2, "item.added");
  event(1, 3, "timeclock.clocked_in");
  event(1, 4, "loyalty.earned");
  event(1, 5, "loyal");  // shorter than a withheld prefix: stays

  EXPECT_EQ(ids(log({"order.opened", "item.added"}, {}, 1000, {"order."})), (Strings{"ev-1-2"}));
  EXPECT_EQ(ids(log({}, {}, 1000, {"timeclock.", "loyalty."})),
            (Strings{"ev-1-5", "ev-1-2", "ev-1-1"}));
}

TEST_F(EventLog, DatesBoundTheBusinessDateBothWays) {
  event(1, 1, "a", {{"business_date", "2024-03-01"}});
  event(1, 2, "a", {{"business_date", "2024-03-02"}});
  event(1, 3, "a", {{"business_date", "2024-03-03"}});
  EXPECT_EQ(ids(log({}, {}, 1000, {}, "2024-03-02", "2024-03-02")), (Strings{"ev-1-2"}));
  EXPECT_EQ(ids(log({}, {}, 1000, {}, "2024-03-02", {})), (Strings{"ev-1-3", "ev-1-2"}));
  const auto none = log({}, {}, 1000, {}, "2024-03-03", "2024-03-01");
  EXPECT_TRUE(none.rows.empty());
  EXPECT_FALSE(none.truncated);
}

TEST_F(EventLog, TypeCountsMostFirstThenByKindUnderTheSameFilter) {
  event(1, 1, "b.two");
  event(1, 2, "b.two");
  event(1, 3, "a.two");
  event(1, 4, "a.two");
  event(1, 5, "c.one");
  event(1, 6, "c.one", {{"business_date", "2024-04-01"}});
  auto counts = q::event_type_counts(conn, rows::kDay, rows::kDay, {}, {});
  ASSERT_TRUE(counts);
  EXPECT_EQ(*counts, (std::vector<q::EventTypeCount>{{"a.two", 2}, {"b.two", 2}, {"c.one", 1}}));
}

TEST(EventFilter, OneClauseAndParameterPerArgumentInOrder) {
  const auto f = q::event_filter("2024-01-01", {}, "s1", " ÄRGER ");
  ASSERT_EQ(f.clauses.size(), 3u);
  EXPECT_EQ(f.clauses[0], "e.business_date >= ?1");
  EXPECT_EQ(f.clauses[1], "e.actor_staff_id = ?2");
  EXPECT_NE(f.clauses[2].find("lower(s.name) LIKE ?3"), std::string::npos);
  EXPECT_EQ(std::get<std::string>(f.params[2]), "%ärger%");
  EXPECT_TRUE(q::event_filter({}, {}, {}, " \t").clauses.empty());
}

}  // namespace event_log_test
