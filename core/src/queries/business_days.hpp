#pragma once
// Business dates against instants, and the dates and currencies that carry trading. Plain reads
// over the caller's connection, inside its transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <date/date.h>

#include "db/error.hpp"
#include "records/codec.hpp"
#include "util/time.hpp"

namespace date {
class time_zone;
}

namespace corvanto::queries {

// Start and end of one calendar day, RFC 3339 UTC with whole seconds ("2024-03-30T23:00:00Z");
// the end is the next day's start.
struct DayWindow {
  std::string start;
  std::string end;
  bool operator==(const DayWindow&) const = default;
};

// The day in the zone (null: UTC). Where the clocks go back across midnight the earlier midnight
// counts; where they jump over midnight the day starts at the first instant after the jump, so no
// day is left without a window. None for a text that is not a calendar date "YYYY-MM-DD", or
// with no next date.
std::optional<DayWindow> day_window(std::string_view date_text, const date::time_zone* zone);

// The same, in the venue's zone ("venue.timezone"; absent or unknown: UTC).
db::Result<std::optional<DayWindow>> venue_day_window(SQLite::Database& conn,
                                                      std::string_view date_text);

// The business date of the instant by the venue's business clock.
db::Result<std::string> business_date_of(SQLite::Database& conn, util::Instant instant);

// Business dates after `after` with any order (whatever its status) or pre-order deposit,
// ascending, each once.
db::Result<std::vector<std::string>> trading_dates_after(SQLite::Database& conn,
                                                         const std::string& after);

// Earlier business dates whose money was settled in the session: its tenders dated before the
// session's day, and write-offs dated before it but recorded since the session opened (write-offs
// carry no session, so those have no upper bound). Ascending, each once.
db::Result<std::vector<std::string>> dates_settled_late(SQLite::Database& conn,
                                                        const std::string& session_id);

struct MoneyStampRow {
  std::optional<std::string> currency;
  std::optional<std::int64_t> currency_digits;
  std::int64_t orders = 0;
  bool operator==(const MoneyStampRow&) const = default;
};

constexpr auto describe(records::Tag<MoneyStampRow>) {
  using namespace records;
  return record<MoneyStampRow>(
      "MoneyStampRow", skip_unknown,
      field("currency", &MoneyStampRow::currency).defaulted().omit_none(),
      field("currencyDigits", &MoneyStampRow::currency_digits).defaulted().omit_none(),
      field("orders", &MoneyStampRow::orders));
}

// Currencies stamped on the orders of the dates first..last (both included, voided orders left
// out), most used first, then by currency (none first).
db::Result<std::vector<MoneyStampRow>> money_stamps(SQLite::Database& conn,
                                                    const std::string& first,
                                                    const std::string& last);

}  // namespace corvanto::queries
