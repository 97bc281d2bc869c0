#pragma once
// The loyalty figures paper and the till need below the reports: what became of a reward hold,
// the member behind a scanned card code, a receipt's loyalty lines and a business day's loyalty
// totals. Nothing here writes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "config/loyalty.hpp"
#include "db/error.hpp"
#include "records/codec.hpp"

namespace corvanto::loyalty_reads {

// The state of the hold row `alias` ("held", "redeemed" or "released") as one scalar SQL
// expression: released when its discount was removed or is gone (a line taken off deletes its
// discounts), held while the discount's order is open, redeemed once that order is closed or
// written off, released on any other end. Every read that counts holds uses this one rule.
std::string hold_state_sql(std::string_view alias);

// The customer id and programme id of the current membership holding the code (trimmed), among
// active programmes; the earliest enrolled wins. None when loyalty is off or nothing matches.
db::Result<std::optional<std::pair<std::string, std::string>>> member_for_scan(
    SQLite::Database& conn, std::string_view code);

struct LoyaltyReceiptRow {
  std::string program_id;
  std::string program_name;
  config::LoyaltyUnit unit = config::LoyaltyUnit::points;
  std::optional<std::string> unit_label;
  std::int64_t earned = 0;
  std::int64_t redeemed = 0;
  std::int64_t balance_after = 0;
  bool operator==(const LoyaltyReceiptRow&) const = default;
};

constexpr auto describe(records::Tag<LoyaltyReceiptRow>) {
  using namespace records;
  using R = LoyaltyReceiptRow;
  return record<R>("LoyaltyReceiptRow", skip_unknown, field("programId", &R::program_id),
                   field("programName", &R::program_name), field("unit", &R::unit),
                   field("unitLabel", &R::unit_label), field("earned", &R::earned),
                   field("redeemed", &R::redeemed), field("balanceAfter", &R::balance_after));
}

// One row per configured programme the member belongs to or that this order earned or redeemed
// in, as of the order's close; empty for an order not closed or written off, or without a member.
db::Result<std::vector<LoyaltyReceiptRow>> receipt_rows(SQLite::Database& conn,
                                                        std::string_view order_id,
                                                        std::optional<std::string> customer_id);

// One programme's loyalty activity of a business date.
struct CloseLoyaltyRow {
  std::string program_id;
  std::optional<std::string> program_name;
  std::int64_t units_issued = 0;
  std::int64_t units_redeemed = 0;
  std::int64_t units_reversed = 0;
  std::int64_t units_expired = 0;
  std::int64_t units_adjusted = 0;
  std::int64_t discount_minor = 0;
  bool operator==(const CloseLoyaltyRow&) const = default;
};

constexpr auto describe(records::Tag<CloseLoyaltyRow>) {
  using namespace records;
  using R = CloseLoyaltyRow;
  return record<R>("CloseLoyaltyRow", skip_unknown, field("programId", &R::program_id),
                   field("programName", &R::program_name),
                   field("unitsIssued", &R::units_issued),
                   field("unitsRedeemed", &R::units_redeemed),
                   field("unitsReversed", &R::units_reversed),
                   field("unitsExpired", &R::units_expired),
                   field("unitsAdjusted", &R::units_adjusted),
                   field("discountMinor", &R::discount_minor));
}

// In programme-id order, rows whose figures are all 0 left out. Entries count on their own
// business date and only when they name an order or a staff member (the sweep's and the back
// office's do not); holds and reward discounts on their order's.
db::Result<std::vector<CloseLoyaltyRow>> close_rows(SQLite::Database& conn,
                                                    const std::string& business_date);

}  // namespace corvanto::loyalty_reads
