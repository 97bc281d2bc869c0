/*
 * Lists time clock shifts in two forms. shifts and open_shifts turn their arguments into SQL
 * conditions and positional parameters for shift_rows, which reads the venue's long-shift
 * threshold, runs the query and has shift_of derive the minutes and the forgotten flag of each
 * row. labour_shifts takes its own path: it reads the unvoided shifts first, then attaches reasons
 * from the event log to them by shift id.
 */
#include "queries/shifts.hpp"

#include <chrono>
#include <map>

#include <SQLiteCpp/Statement.h>

#include "config/network.hpp"
#include "queries/row.hpp"
#include "records/json_text.hpp"
#include "util/try.hpp"

namespace corvanto::queries {

namespace {

// shift_of reads these columns by position, 0 to 11, so the two must change together.
constexpr const char* kShiftColumns =
    "SELECT id, staff_id, staff_name, business_date, clocked_in_at, clocked_out_at, in_device_id, "
    "out_device_id, corrected, voided_at, void_reason, created_by_staff_id FROM shifts";

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += between;
    out += part;
  }
  return out;
}

ShiftView shift_of(const SQLite::Statement& q, util::Instant now, std::chrono::hours long_shift) {
  // The first six values fill the nested head and the rest follow ShiftView's member order;
  // minutes starts as none and the last flag as false, to be settled below.
  ShiftView s{row::text(q, 0),     row::text(q, 1),     row::text(q, 2),
              row::text(q, 3),     row::text(q, 4),     row::opt_text(q, 5),
              std::nullopt,        row::text(q, 6),     row::opt_text(q, 7),
              row::flag(q, 8),     row::opt_text(q, 9), row::opt_text(q, 10),
              row::text(q, 11),    false};
  const auto in = util::parse_rfc3339(s.head.clocked_in_at);
  if (s.head.clocked_out_at) {
    const auto out = util::parse_rfc3339(*s.head.clocked_out_at);
    // Cut to whole minutes: 8 h 30 min 59 s counts as 510. If either time does not parse, minutes
    // stays none and the shift is still listed.
    if (in && out) s.minutes = std::chrono::duration_cast<std::chrono::minutes>(*out - *in).count();
  } else if (!s.voided_at && in) {
    // Strictly longer: with a threshold of 12 hours, a shift open for exactly 12 hours is not
    // flagged.
    s.probably_forgotten = now - *in > long_shift;
  }
  return s;
}

}  // namespace

db::Result<std::vector<ShiftView>> shift_rows(SQLite::Database& conn,
                                              const std::vector<std::string>& conditions,
                                              const std::vector<std::string>& params,
                                              util::Instant now) {
  // TRY returns from the function it stands in, so this is read outside the guard's lambda; a
  // failure ends the call before any shift is queried.
  const auto hours = TRY(config::timeclock_long_shift_hours(conn));
  return db::guard([&] {
    std::string sql = kShiftColumns;
    // Conditions enter the SQL as written and are joined bare, so one with a top-level OR must
    // bring its own parentheses; values belong in params.
    if (!conditions.empty()) sql += " WHERE " + joined(conditions, " AND ");
    sql +=
        " ORDER BY (clocked_out_at IS NULL AND voided_at IS NULL) DESC, business_date DESC, "
        "clocked_in_at DESC, id";
    SQLite::Statement q(conn, sql);
    for (std::size_t i = 0; i < params.size(); ++i) q.bind(static_cast<int>(i + 1), params[i]);
    std::vector<ShiftView> out;
    while (q.executeStep()) out.push_back(shift_of(q, now, std::chrono::hours(hours)));
    return out;
  });
}

db::Result<std::vector<ShiftView>> shifts(SQLite::Database& conn, const std::optional<std::string>& from,
                                          const std::optional<std::string>& to,
                                          const std::optional<std::string>& staff_id,
                                          util::Instant now) {
  std::vector<std::string> conditions;
  std::vector<std::string> params;
  std::vector<std::string> window;
  // Stores the value and returns its placeholder, so numbers follow the order of the calls: with
  // only `to` and a staff id given, they are ?1 and ?2.
  const auto parameter = [&](const std::string& value) {
    params.push_back(value);
    return "?" + std::to_string(params.size());
  };
  if (from) window.push_back("business_date >= " + parameter(*from));
  if (to) window.push_back("business_date <= " + parameter(*to));
  // Open shifts pass whatever the window says, but the staff condition below is a separate AND and
  // narrows them too.
  if (!window.empty())
    conditions.push_back("((clocked_out_at IS NULL AND voided_at IS NULL) OR (" +
                         joined(window, " AND ") + "))");
  if (staff_id) conditions.push_back("staff_id = " + parameter(*staff_id));
  return shift_rows(conn, conditions, params, now);
}

db::Result<std::vector<ShiftView>> open_shifts(SQLite::Database& conn, util::Instant now) {
  return shift_rows(conn, {"clocked_out_at IS NULL AND voided_at IS NULL"}, {}, now);
}

db::Result<std::vector<LabourShiftRow>> labour_shifts(SQLite::Database& conn,
                                                      const std::optional<std::string>& from,
                                                      const std::string& to) {
  // An absent lower bound is the empty text, which every stored date exceeds.
  auto out = TRY(row::all(
      conn,
      "SELECT id, staff_id, staff_name, business_date, clocked_in_at, "
      "clocked_out_at FROM shifts WHERE voided_at IS NULL "
      "AND business_date >= ?1 AND business_date <= ?2 "
      "ORDER BY business_date, staff_id, clocked_in_at, id",
      [](const SQLite::Statement& q) {
        return LabourShiftRow{row::text(q, 0), row::text(q, 1), row::text(q, 2),
                              row::text(q, 3), row::text(q, 4), row::opt_text(q, 5), {}};
      },
      from.value_or(""), to));
  if (out.empty()) return out;
  std::map<std::string, std::size_t, std::less<>> by_id;
  records::Json ids = records::Json::array();
  for (std::size_t at = 0; at < out.size(); ++at) {
    by_id.emplace(out[at].head.shift_id, at);
    ids.push_back(out[at].head.shift_id);
  }
  TRY(db::guard([&] {
    // The events of these shifts only, by the shift index: a correction made after the window
    // still belongs to its shift, and the rest of the log is never read.
    SQLite::Statement e(conn,
                        "SELECT type, json_extract(payload, '$.shiftId'), "
                        "json_extract(payload, '$.reason'), created_at FROM order_events "
                        "WHERE type IN ('timeclock.shift_added', 'timeclock.corrected') "
                        "AND json_extract(payload, '$.shiftId') IN (SELECT value FROM json_each(?1)) "
                        "ORDER BY epoch, seq");
    // The ids travel as one JSON array in a single parameter, so the SQL text stays the same
    // however many shifts there are.
    e.bind(1, records::write_text(ids));
    while (e.executeStep()) {
      const auto shift_id = row::opt_text(e, 1);
      const auto reason = row::opt_text(e, 2);
      if (!shift_id || !reason) continue;
      auto at = by_id.find(*shift_id);
      if (at == by_id.end()) continue;
      // The query admits just two event types, so what is not an addition is a correction.
      // Appending keeps the log order.
      out[at->second].reasons.push_back(LabourShiftReason{
          row::text(e, 0) == "timeclock.shift_added" ? "added" : "corrected", *reason,
          row::text(e, 3)});
    }
  }));
  return out;
}

}  // namespace corvanto::queries
