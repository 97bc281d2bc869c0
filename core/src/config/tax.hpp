#pragma once
// How money is recorded: VAT rates, whether the venue pays VAT, the currency stamp of new
// money-bearing records and the venue's own receipt numbering.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/store.hpp"
#include "records/codec.hpp"

namespace corvanto::config {

// One element of "tax.rates".
struct TaxRate {
  std::string id;
  std::string name;
  std::int64_t bp = 0;
  std::optional<std::int64_t> to_go_bp;  // absent: to-go lines pay `bp`
  bool operator==(const TaxRate&) const = default;
};

// The currency code and the decimal digits of its minor unit (0 to 4); either may be missing.
struct MoneyStamp {
  std::optional<std::string> currency;
  std::optional<std::uint8_t> digits;
  bool operator==(const MoneyStamp&) const = default;
};

// The "numbering" member of the "receipt" document.
struct ReceiptNumbering {
  std::string mode;  // "local": the venue numbers paid receipts itself
  std::string prefix;
  std::int64_t start = 1;
  bool operator==(const ReceiptNumbering&) const = default;
};

constexpr auto describe(records::Tag<TaxRate>) {
  using namespace records;
  return record<TaxRate>("TaxRate", skip_unknown, field("id", &TaxRate::id),
                         field("name", &TaxRate::name).defaulted(), field("bp", &TaxRate::bp),
                         field("toGoBp", &TaxRate::to_go_bp));
}
constexpr auto describe(records::Tag<ReceiptNumbering>) {
  using namespace records;
  return record<ReceiptNumbering>("ReceiptNumbering", skip_unknown,
                                  field("mode", &ReceiptNumbering::mode).defaulted(),
                                  field("prefix", &ReceiptNumbering::prefix).defaulted(),
                                  field("start", &ReceiptNumbering::start).defaulted());
}

// The VAT rate of a line: its own rate id, or "tax.defaultRateId" when it has none; 0 for a
// venue that does not pay VAT; nothing when no rate could be determined.
Read<std::optional<std::int64_t>> tax_bp_for(SQLite::Database& db,
                                             std::optional<std::string_view> rate_id, bool to_go);
Read<bool> venue_is_vat_payer(SQLite::Database& db);
// "venue.vatRateBp", trimmed: the headline VAT rate; absent, unreadable or below 1 gives 0.
Read<std::int64_t> headline_vat_bp(SQLite::Database& db);
// That rate, or nothing when "venue.vatRateBp" has no row (a venue that never entered one).
Read<std::optional<std::int64_t>> entered_headline_vat_bp(SQLite::Database& db);
Read<MoneyStamp> money_stamp(SQLite::Database& db);
// The number of minor-unit digits ISO 4217 gives the currency (upper-case code): 0 for JPY, 3 for
// KWD, 2 for any code it does not list otherwise.
std::uint8_t usual_minor_digits(std::string_view currency);
// The numbering in force (its mode is then "local"), or nothing.
Read<std::optional<ReceiptNumbering>> receipt_numbering(SQLite::Database& db);

// Strict forms for the write path.
std::expected<std::vector<TaxRate>, std::string> parse_tax_rates(std::string_view text);
// The `vatPayer` member of "venue.legalEntity" (nothing when absent or null).
std::expected<std::optional<bool>, std::string> parse_legal_vat_payer(std::string_view text);
// The `numbering` member of "receipt" (nothing when absent or null).
std::expected<std::optional<ReceiptNumbering>, std::string> parse_receipt(std::string_view text);

}  // namespace corvanto::config
