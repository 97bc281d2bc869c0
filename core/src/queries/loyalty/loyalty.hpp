#pragma once
// The read side of loyalty: memberships, the ledger and what it adds up to, the tier measure,
// which units are old enough to expire, what an order earns, and the calendar arithmetic on
// business dates ("YYYY-MM-DD") that tiers, claims and expiry share. Nothing here writes; none of
// it but earning and the notices consults the programme settings.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "config/loyalty.hpp"
#include "db/error.hpp"
#include "records/loyalty.hpp"

namespace corvanto::loyalty {

// The largest sum a member's entries may reach in one programme: 2^53 − 1, the largest whole
// number a page's numbers hold exactly.
inline constexpr std::int64_t kMaxUnits = 9007199254740991;

// --- Calendar -------------------------------------------------------------------------------
// A text that is not a date of the form YYYY-MM-DD gives none, as does a result outside the
// years 0000 to 9999.

// Calendar months; the day is kept, or becomes the last of a shorter month.
std::optional<std::string> add_months(std::string_view date, std::int64_t months);
std::optional<std::string> next_day(std::string_view date);

// --- Memberships and the ledger ---------------------------------------------------------------

db::Result<bool> is_member(SQLite::Database& conn, const std::string& customer_id,
                           const std::string& program_id);
// Every entry of every kind and origin.
db::Result<std::int64_t> entries_sum(SQLite::Database& conn, const std::string& customer_id,
                                     const std::string& program_id);

// A current membership as the close of an order reads it: the stored tier, the sum of every
// entry (as `entries_sum`), and whether the order has earned in the programme already (and was
// not reopened since).
struct Standing {
  std::optional<std::string> tier_id;
  std::int64_t entries = 0;
  bool order_earned = false;
  bool operator==(const Standing&) const = default;
};
// Every current membership of the customer, keyed by programme, in one read.
db::Result<std::map<std::string, Standing>> standings(SQLite::Database& conn,
                                                      const std::string& customer_id,
                                                      const std::string& order_id);

struct Balance {
  std::int64_t balance = 0;    // entries less redeemed rewards
  std::int64_t available = 0;  // less also the rewards held on open orders
  bool operator==(const Balance&) const = default;
};
// Never clamped: a reversal after a redemption may leave either below 0.
db::Result<Balance> balance(SQLite::Database& conn, const std::string& customer_id,
                            const std::string& program_id);

// Whether another order already counted a live visit in the programme on that business date at
// this venue (one reopened and not closed again no longer counts).
db::Result<bool> visited_on(SQLite::Database& conn, const std::string& customer_id,
                            const std::string& program_id, const std::string& business_date,
                            const std::string& order_id);

// Entries and holds together, newest first (created_at, then id, descending).
db::Result<std::vector<records::LoyaltyLedgerRow>> ledger(SQLite::Database& conn,
                                                          const std::string& customer_id,
                                                          const std::string& program_id);
// The current memberships, by enrolment instant then programme id.
db::Result<std::vector<records::LoyaltyMemberView>> memberships(SQLite::Database& conn,
                                                                const std::string& customer_id);

// --- Tiers ----------------------------------------------------------------------------------

// The tier measure from `window_start` on: earned less reversed units, or for "visits" the
// distinct business dates of the customer's closed or written-off orders, `extra_visit` counted
// among them.
db::Result<std::int64_t> tier_measure(SQLite::Database& conn, const std::string& customer_id,
                                      const config::LoyaltyProgram& program,
                                      const std::string& window_start,
                                      const std::optional<std::string>& extra_visit);
// The stored tier, whether or not the membership is current.
db::Result<std::optional<std::string>> member_tier(SQLite::Database& conn,
                                                   const std::string& customer_id,
                                                   const std::string& program_id);

// --- Expiry ---------------------------------------------------------------------------------

// Units dated strictly before the cutoff are old: the day after `date` less `months`.
std::optional<std::string> expiry_cutoff(std::string_view date, std::int64_t months);
// What is left of the positive units dated before the cutoff once everything that has left the
// member (negative entries, redeemed and held rewards) is counted against the oldest first.
db::Result<std::int64_t> expirable(SQLite::Database& conn, const std::string& customer_id,
                                   const std::string& program_id, const std::string& cutoff);
// Per programme with an expiry period the customer belongs to: the units a sweep a month after
// `date` would take, and the date the oldest of the unused units expires.
db::Result<std::vector<records::LoyaltyExpiryNotice>> expiry_notices(
    SQLite::Database& conn, const std::string& customer_id, const std::string& date);

// --- Earning --------------------------------------------------------------------------------

// A live line of an order as earning values it: what was paid for it net of every discount
// (order-level ones spread over the lines by largest remainder), and its quantity in the same share.
struct ValuedLine {
  std::string catalog_item_id;
  std::int64_t paid = 0;
  std::int64_t paid_milli = 0;
};
// `order_total`, when given, is the order's total as it stands now: with no charge on the order
// it is the items' net the lines are valued against, which is then not read again.
db::Result<std::vector<ValuedLine>> valued_lines(
    SQLite::Database& conn, const std::string& order_id,
    std::optional<std::int64_t> order_total = std::nullopt);

struct Earning {
  std::int64_t units = 0;  // before the tier multiplier
  std::vector<records::LoyaltyEarnStamp> stamps;
  bool operator==(const Earning&) const = default;
};
// The order's live lines valued net of every discount (order-level ones spread over the lines by
// largest remainder), then each of the programme's rules in order.
db::Result<Earning> earn(SQLite::Database& conn, const std::string& order_id,
                         const std::string& customer_id, const std::string& business_date,
                         const config::LoyaltyProgram& program);
// The same over lines already valued, which every programme of one close shares.
db::Result<Earning> earn(SQLite::Database& conn, const std::vector<ValuedLine>& lines,
                         const std::string& order_id, const std::string& customer_id,
                         const std::string& business_date, const config::LoyaltyProgram& program);

}  // namespace corvanto::loyalty
