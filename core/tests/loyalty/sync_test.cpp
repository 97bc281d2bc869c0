// What the back office sends down is stored once and only when it changes something here; what
// the venue tells it of its reward holds is what became of them.
#include <gtest/gtest.h>

#include "customers/guests.hpp"
#include "projection/rebuild.hpp"
#include "support/refusal.hpp"
#include "support/rows.hpp"
#include "util/log.hpp"

namespace loyalty_sync_test {

using corvanto::guests::Guests;
using corvanto::records::Json;
using corvanto::records::LoyaltySyncChange;
using corvanto::support::lit;

// 2^53 - 1. The cases below show it as the bound on both sides of zero: this many units are
// stored, or taken away, while one more is skipped with a warning.
constexpr long long kLargest = 9'007'199'254'740'991;
// Compared by equality with the captured log messages, so it has to match the logged wording to
// the letter.
constexpr const char* kTooLarge = "a pulled loyalty entry was larger than a balance can hold and was not written";

// The back office names the sort of change in "kind" and the sort of ledger entry in "entryKind".
// Id, customer and units are what the tests vary; "Venue B" is the origin that ledger() prints.
Json entry(const std::string& id, const std::string& customer, long long units) {
  return {{"kind", "entry"},     {"entryId", id},  {"customerId", customer}, {"programId", "p"},
          {"entryKind", "earned"}, {"units", units}, {"businessDate", "2026-01-02"},
          {"originVenue", "Venue B"}, {"revision", 7}};
}

// The code and the leaving instant are Json rather than strings so that a test can pass nullptr: a
// null code is a member without a card code, a null leftAt one who has not left.
Json member(const std::string& customer, Json code, Json left_at, const std::string& enrolled = "2026-01-01T09:00:00Z") {
  return {{"kind", "member"}, {"customerId", customer}, {"programId", "p"}, {"code", std::move(code)},
          {"enrolledAt", enrolled}, {"leftAt", std::move(left_at)}, {"revision", 3}};
}

// GoogleTest builds the fixture anew for each test, so a test starts with programme "p", its one
// reward at 10 units, and Ann not yet enrolled. Tests that place a hold enrol her and give her
// units first.
class LoyaltySync : public ::testing::Test {
 protected:
  LoyaltySync() {
    till.programs(Json::parse(R"([{"id": "p", "name": "Points", "unit": "points",
        "rewards": [{"id": "r", "name": "Treat", "cost": 10, "kind": "amount", "value": 100}]}])"));
    ann = till.customer("Ann");
  }

  // The batch decoded as the command decodes it, applied; the stored events' types.
  std::vector<corvanto::records::Event> apply(const std::vector<Json>& changes) {
    std::vector<LoyaltySyncChange> batch;
    for (const Json& c : changes) {
      auto read = corvanto::records::read<LoyaltySyncChange>(c);
      // The streamed text is evaluated when the expectation fails, so error() is not called on a
      // change that decoded. A change that does not decode fails the test and is left out, and the
      // rest of the batch is still applied.
      EXPECT_TRUE(read) << c.dump() << ": " << read.error().text();
      if (read) batch.push_back(std::move(*read));
    }
    auto stored = till.engine().feeds().apply_loyalty_sync(batch);
    EXPECT_TRUE(stored) << stored.error().display();
    // A refusal has already failed the test above and becomes an empty list here, so a test has to
    // assert the size before it indexes the result.
    return stored.value_or(std::vector<corvanto::records::Event>{});
  }
  std::string ledger() {
    // One text for the whole ledger, such as "e0 5 Venue B, e1 7 -", where '-' stands for an entry
    // without an origin. group_concat over no rows is NULL, which the outer COALESCE turns into
    // ''.
    return till.one("SELECT COALESCE(group_concat(id || ' ' || units || ' ' || COALESCE(origin_venue, '-'), ', '), '') "
                    "FROM (SELECT * FROM loyalty_entries ORDER BY created_at, id)");
  }
  // A reward put on an open order of Ann's here; its hold id.
  std::string hold_here(const std::string& order) {
    const auto events =
        till.ok("loyalty.apply_reward", {{"orderId", order}, {"programId", "p"}, {"rewardId", "r"}}, "mia");
    // The hold id is read from the command's second event; at(1) throws, and so fails the test, if
    // fewer were stored.
    return events.at(1).payload.at("holdId").get<std::string>();
  }

  Guests till;
  std::string ann;
};

TEST_F(LoyaltySync, AnEntryIsStoredOnlyWhenNewAndWithinWhatABalanceCanHold) {
  struct Case {
    const char* name;
    std::vector<long long> units;  // entries "e0", "e1", ... on an empty ledger
    std::string stored;
    bool warned;
  };
  // The bound applies to the running sum as well as to one entry: 5e15 fits, but a second 5e15
  // would make 1e16, so the first stays and the second is skipped. A skipped entry adds nothing to
  // the sum, which is why e1 still fits after an e0 that was too large.
  const std::vector<Case> cases = {
      {"largest", {kLargest}, "e0 9007199254740991 Venue B", false},
      {"one past", {kLargest + 1}, "", true},
      {"largest taken away", {-kLargest}, "e0 -9007199254740991 Venue B", false},
      {"together too large", {5'000'000'000'000'000, 5'000'000'000'000'000}, "e0 5000000000000000 Venue B", true},
      {"a skipped one leaves the sum", {kLargest + 1, kLargest}, "e1 9007199254740991 Venue B", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the table is emptied between cases; the events of earlier cases remain. The case's name
    // in front of the entry ids keeps them distinct from one case to the next.
    till.exec("DELETE FROM loyalty_entries");
    std::vector<Json> batch;
    for (std::size_t i = 0; i < c.units.size(); ++i)
      batch.push_back(entry(std::string(c.name) + "-e" + std::to_string(i), ann, c.units[i]));
    // Has to exist before the batch is applied, or the warning would not be captured.
    corvanto::util::LogCapture capture;
    apply(batch);
    std::string stored = ledger();
    // Takes the case's prefix off every id, so that "largest-e0 ..." compares as "e0 ...".
    for (std::string::size_type at; (at = stored.find(std::string(c.name) + "-")) != std::string::npos;)
      stored.erase(at, std::string(c.name).size() + 1);
    EXPECT_EQ(stored, c.stored);
    const auto warnings = capture.messages("corvanto_pos_core::loyalty");
    // An exact count: a warning given twice fails the case just as a missing one does.
    EXPECT_EQ(std::ranges::count(warnings, std::string(kTooLarge)), c.warned ? 1 : 0);
  }
}

// The back office's record of a hold reported from here, or an entry already here, is not this
// venue's to count again: the hold counts through its own state.
TEST_F(LoyaltySync, EntriesAlreadyHereOrNamedAfterAHoldHereAreSkipped) {
  till.enrol(ann, "p");
  till.entry("here-1", ann, "p", 50, "2026-01-01");
  const auto hold = hold_here(till.order_for(ann, 1000));
  // The first three are skipped: the hold's own id, that id with ":1" after it, and an entry
  // already here. "other:1" has the same suffix but names no hold of this venue, so it is stored,
  // and with the two called "twice" that makes three events.
  const auto stored = apply({entry(hold, ann, -10), entry(hold + ":1", ann, 10), entry("here-1", ann, 50),
                             entry("other:1", ann, 4), entry("twice", ann, 1), entry("twice", ann, 2)});
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].payload.at("entryId"), "other:1");
  // The event's "kind" is the change's "entryKind"; the change's own "kind", "entry", is not what
  // is stored.
  EXPECT_EQ(stored[0].payload.at("kind"), "earned");
  // The same id twice in one batch passes both tests; the ledger keeps the first.
  EXPECT_EQ(till.one("SELECT units FROM loyalty_entries WHERE id = 'twice'"), "1");
  // The rows are here-1, other:1 and twice. The hold has no ledger row while it is merely held.
  EXPECT_EQ(till.one("SELECT COUNT(*) FROM loyalty_entries"), "3");
}

TEST_F(LoyaltySync, AMemberChangeIsStoredOnlyWhenItsCodeOrItsLeavingDiffers) {
  till.enrol(ann, "p", "CARD-1");
  const auto bea = till.customer("Bea");
  till.exec("UPDATE customers SET erased_at = '2026-01-05T00:00:00Z' WHERE id = " + lit(bea));
  const auto cid = [](const corvanto::records::Event& e) { return e.payload.at("customerId").get<std::string>(); };
  // Equal in code and in not having left: skipped whatever its enrolment instant or revision.
  EXPECT_TRUE(apply({member(ann, "CARD-1", nullptr, "2020-05-05T00:00:00Z")}).empty());
  // An erased guest's membership is not written; an entry of theirs is.
  const auto erased = apply({member(bea, "X", nullptr), entry("bea-1", bea, 5)});
  ASSERT_EQ(erased.size(), 1u);
  EXPECT_EQ(erased[0].type, "loyalty.entry_synced");
  // A new code, then leaving elsewhere, then back again.
  auto stored = apply({member(ann, "CARD-2", nullptr)});
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(cid(stored[0]), ann);
  EXPECT_EQ(till.one("SELECT code || ' ' || COALESCE(left_at, '-') FROM loyalty_members WHERE customer_id = " + lit(ann)),
            "CARD-2 -");
  EXPECT_EQ(apply({member(ann, "CARD-2", "2026-02-01T00:00:00Z")}).size(), 1u);
  EXPECT_EQ(till.one("SELECT COALESCE(left_at, '-') FROM loyalty_members WHERE customer_id = " + lit(ann)),
            "2026-02-01T00:00:00Z");
  // A different leaving instant alone is no change: what is compared is whether she has left, not
  // when, so the first instant stays.
  EXPECT_TRUE(apply({member(ann, "CARD-2", "2026-03-01T00:00:00Z")}).empty());
  // A null leftAt for someone who had left makes her a member again, and the count below shows
  // that one current membership results.
  EXPECT_EQ(apply({member(ann, "CARD-2", nullptr)}).size(), 1u);
  EXPECT_EQ(till.one("SELECT COUNT(*) FROM loyalty_members WHERE left_at IS NULL AND customer_id = " + lit(ann)), "1");
  // A guest who joined elsewhere is a member here, consented elsewhere.
  const auto cy = till.customer("Cy");
  ASSERT_EQ(apply({member(cy, nullptr, nullptr, "2025-12-31T23:30:00Z")}).size(), 1u);
  // The enrolled business date is the one in enrolledAt, 2025-12-31, and the null code stays NULL
  // in the table.
  EXPECT_EQ(till.one("SELECT consent_method || ' ' || consent_staff_id || ' ' || enrolled_business_date || ' ' || "
                     "COALESCE(code, '-') FROM loyalty_members WHERE customer_id = " + lit(cy)),
            "elsewhere system 2025-12-31 -");
}

TEST_F(LoyaltySync, ABatchIsOneCommandOfTheSystemOnTheMaster) {
  const auto before = till.event_count();
  EXPECT_TRUE(apply({}).empty());
  EXPECT_EQ(till.event_count(), before);
  const auto stored = apply({entry("a", ann, 5), member(ann, "C", nullptr), entry("b", ann, 6)});
  // Events come back in the order of the batch, so the member change is the one at index 1.
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[1].type, "loyalty.member_synced");
  // Copied from the change: a leaving instant it lacks is null, an origin it lacks is left out.
  EXPECT_EQ(stored[1].payload, Json({{"customerId", ann}, {"programId", "p"}, {"code", "C"}, {"enrolledAt", "2026-01-01T09:00:00Z"},
                                     {"leftAt", nullptr}, {"revision", 3}}));
  // group_concat(DISTINCT ...) gives a bare value only while all the rows agree; a second actor,
  // device or date would add a comma and break the comparison. The one command id covers entries
  // and member changes alike.
  EXPECT_EQ(till.one("SELECT COUNT(DISTINCT command_id) || ' ' || group_concat(DISTINCT actor_staff_id) || ' ' || "
                     "group_concat(DISTINCT device_id) || ' ' || group_concat(DISTINCT business_date) FROM order_events "
                     "WHERE type LIKE 'loyalty.%_synced'"),
            "1 system master " + till.one("SELECT business_date FROM order_events ORDER BY epoch DESC, seq DESC LIMIT 1"));
  // Pulled events never go back up.
  auto outbox = till.engine().feeds().loyalty_outbox(0, 0, 500);
  ASSERT_TRUE(outbox);
  for (const auto& e : *outbox) EXPECT_EQ(e.type.find("_synced"), std::string::npos) << e.type;
}

TEST_F(LoyaltySync, SettledHoldsAreThoseNoLongerHeld) {
  till.enrol(ann, "p");
  // 100 units cover the three holds of 10 placed below.
  till.entry("e-1", ann, "p", 100, "2024-01-01");
  hold_here(till.order_for(ann, 1000));  // still held: not listed
  const auto removed_order = till.order_for(ann, 1000);
  const auto removed = hold_here(removed_order);
  till.ok("discount.remove",
          {{"discountId", till.one("SELECT discount_id FROM loyalty_holds WHERE id = " + lit(removed))}}, "mia");
  const auto paid_order = till.order_for(ann, 1000);
  const auto paid = hold_here(paid_order);
  // The order of 1000 less the reward's 100 leaves 900 to pay, which closes the order and turns
  // its hold into a redeemed one.
  till.pay(paid_order, 900);
  auto settled = till.engine().feeds().loyalty_settled_holds();
  ASSERT_TRUE(settled) << settled.error().display();
  std::vector<std::string> listed;
  for (const auto& h : *settled) listed.push_back(h.hold_id + " " + h.state + " " + h.order_id);
  EXPECT_EQ(listed, (std::vector<std::string>{removed + " released " + removed_order, paid + " redeemed " + paid_order}));
  // Looks for a piece of the serialised text, so it also fixes that "state" directly follows
  // "cost".
  EXPECT_NE(corvanto::records::to_text((*settled)[0]).find(R"("cost":10,"state":"released")"), std::string::npos);
}

TEST_F(LoyaltySync, ARebuildGivesTheSameMembersAndLedger) {
  till.enrol(ann, "p", "CARD-1");
  const auto cy = till.customer("Cy");
  // Covers a member new to this venue, a known one whose code and leaving both change, and a
  // pulled entry for each of them.
  apply({member(cy, "CY", nullptr), entry("x-1", cy, 40), entry("x-2", ann, 7), member(ann, "CARD-9", "2026-02-01T00:00:00Z")});
  const auto tables = [&] {
    std::vector<corvanto::support::Rows> all;
    for (const char* table : {"loyalty_members", "loyalty_entries"})
      all.push_back(till.with_conn([&](SQLite::Database& conn) {
        // SELECT * compares every column, and ordering by the first two keeps the order in which
        // rows were written out of the result.
        return corvanto::support::rows(conn, std::string("SELECT * FROM ") + table + " ORDER BY 1, 2");
      }));
    return all;
  };
  // Has to be read before the rebuild, which works on the same connection's tables.
  const auto live = tables();
  till.with_conn([&](SQLite::Database& conn) {
    auto rebuilt = corvanto::projection::rebuild(conn);
    ASSERT_TRUE(rebuilt) << rebuilt.error().display();
  });
  EXPECT_EQ(tables(), live);
}

}  // namespace loyalty_sync_test
