// The customers table from the events the back office sends: a synced record replaces ours but
// never an erased one, and a merged record hands its ledger to the one that remains.
#include <gtest/gtest.h>

#include "support/live_log.hpp"
#include "support/venue.hpp"

namespace customers_arms_test {

using corvanto::records::Json;

class Arms : public corvanto::support::VenueTest {
 protected:
  Arms() : log(conn()) {}
  corvanto::support::LiveLog log;
};

TEST_F(Arms, ASyncedRecordReplacesOursButNeverAnErasedOne) {
  const Json fields = {{"kind", "individual"}, {"displayName", "Ann"}, {"phone", "555 12 34"}};
  log.add("customer.synced", {{"customerId", "c1"}, {"fields", fields}, {"archived", true},
                              {"revision", 3}});
  EXPECT_EQ(rows("SELECT display_name, phone_digits, archived, vat_treatment FROM customers"),
            (corvanto::support::Rows{{"Ann", "5551234", "1", "standard"}}));
  exec("UPDATE customers SET erased_at = 't', display_name = '\u2205'");
  log.add("customer.synced", {{"customerId", "c1"}, {"fields", fields}, {"archived", false},
                              {"revision", 4}});
  EXPECT_EQ(one("SELECT display_name || archived FROM customers"), "\u22051");
  auto bad = log.next("customer.synced", {{"customerId", "c2"}, {"fields", fields},
                                          {"archived", "no"}, {"revision", 1}});
  EXPECT_FALSE(log.store(bad));
}

TEST_F(Arms, AMergedRecordHandsItsLedgerToTheOneThatRemains) {
  const Json fields = {{"kind", "individual"}, {"displayName", "A"}};
  for (const char* id : {"keep", "gone"})
    log.add("customer.created", {{"customerId", id}, {"fields", fields}, {"createdByStaffId", "s"}});
  log.add("loyalty.member_enrolled", {{"customerId", "gone"}, {"programId", "p"},
                                      {"consentMethod", "x"}, {"recordedByStaffId", "s"},
                                      {"businessDate", "2025-03-01"}});
  log.add("loyalty.adjusted", {{"entryId", "e1"}, {"customerId", "gone"}, {"programId", "p"},
                               {"units", 7}, {"reason", "r"}, {"staffId", "s"},
                               {"businessDate", "2025-03-01"}});
  log.add("customer.merged", {{"customerId", "gone"}, {"mergedInto", "keep"}, {"revision", 9}});
  EXPECT_EQ(rows("SELECT id, archived, merged_into FROM customers ORDER BY id"),
            (corvanto::support::Rows{{"gone", "1", "keep"}, {"keep", "0", "NULL"}}));
  EXPECT_EQ(one("SELECT customer_id FROM loyalty_entries"), "keep");
  EXPECT_EQ(one("SELECT customer_id FROM loyalty_members"), "keep");
}

}  // namespace customers_arms_test
