/*
 * Reads how much work is still open in a database and formats that, together with statistics
 * gathered elsewhere, as a plain-text report. The two functions meet only in the Outstanding
 * record: outstanding() queries the connection, while render_reset_report() touches no database
 * and works from its arguments alone. The counts have to be read before the deletion, because
 * afterwards the same queries would no longer find the rows.
 */
#include "storage/outstanding.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <SQLiteCpp/Statement.h>

#include "storage/scalar.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::storage {

db::Result<Outstanding> outstanding(SQLite::Database& conn) {
  Outstanding o;
  auto dates = db::guard([&] {
    std::vector<std::string> found;
    SQLite::Statement q(conn, "SELECT business_date FROM close_queue WHERE status = 'pending' ORDER BY business_date");
    while (q.executeStep()) found.push_back(q.getColumn(0).getString());
    return found;
  });
  if (!dates) return std::unexpected(std::move(dates.error()));
  o.pending_close_dates = std::move(*dates);
  // Taken from the list instead of a second query, so the number and the dates printed beside it
  // cannot disagree.
  o.pending_closes = static_cast<std::int64_t>(o.pending_close_dates.size());
  o.pending_offline_commands = TRY(scalar(conn, "SELECT COUNT(*) FROM offline_commands WHERE status = 'pending'"));
  // The finished statuses are listed, not the open ones, so an order with any other non-null
  // status counts as open.
  o.open_orders =
      TRY(scalar(conn, "SELECT COUNT(*) FROM orders WHERE status NOT IN ('closed', 'voided', 'written_off')"));
  o.open_register_sessions = TRY(scalar(conn, "SELECT COUNT(*) FROM register_sessions WHERE closed_at IS NULL"));
  return o;
}

std::string render_reset_report(std::string_view action, std::string_view time, std::string_view version,
                                std::string_view staff_id, std::string_view reason, const DatabaseStats& stats,
                                const Outstanding& o) {
  std::string out;
  const auto line = [&](std::string_view text) {
    out += text;
    out += '\n';
  };
  line("CORVANTO RESET REPORT");
  line(fmt::format("Action:      {}", action));
  line(fmt::format("Performed:   {} by staff {}", time, staff_id));
  line(fmt::format("App version: {}", version));
  // The new epoch is worked out, not read: the statistics predate the act, which raises the epoch
  // by one. An epoch of 4 prints as "epoch 4 → 5".
  line(fmt::format("Database:    {} (epoch {} \u2192 {})", stats.db_file, stats.epoch, stats.epoch + 1));
  line("");
  line("WHAT WAS DELETED");
  const auto& c = stats.counts;
  line(fmt::format("{} event(s), {} order(s), {} tender(s), {} register session(s).", c.events, c.orders, c.tenders,
                   c.register_sessions));
  if (stats.first_business_date && stats.last_business_date)
    line(fmt::format("Business dates {} \u2026 {}.", *stats.first_business_date, *stats.last_business_date));
  else
    line("No business dates recorded.");
  line("");
  // Counts of zero get no bullet: with two pending closes and nothing else open, the section has
  // its heading and one line.
  if (o.any()) {
    line("UNFINISHED AT THE TIME \u2014 this is what the reason below was given for");
    if (o.pending_closes > 0)
      line(fmt::format("\u2022 {} day-end close(s) never accepted by the backoffice: {}", o.pending_closes,
                       fmt::join(o.pending_close_dates, ", ")));
    if (o.pending_offline_commands > 0)
      line(fmt::format("\u2022 {} order(s) taken offline and never replayed to the master", o.pending_offline_commands));
    if (o.open_orders > 0) line(fmt::format("\u2022 {} check(s) still open", o.open_orders));
    if (o.open_register_sessions > 0)
      line(fmt::format("\u2022 {} register session(s) never counted", o.open_register_sessions));
  } else {
    line("UNFINISHED AT THE TIME");
    line("Nothing \u2014 the venue was settled and closed.");
  }
  line("");
  line("REASON GIVEN");
  // A reason made only of blanks trims to nothing and is reported like a missing one.
  const std::string trimmed(util::utf8::trim(reason));
  line(trimmed.empty() ? "(none required)" : trimmed);
  line("");
  line("The backup taken immediately before this reset sits beside this file.");
  line("Restore it from Settings \u2192 This database, or replace the database file by hand.");
  return out;
}

}  // namespace corvanto::storage
