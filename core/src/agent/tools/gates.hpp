#pragma once
// What keeps the assistant's reads short while the venue trades, the one currency an answer's
// figures are in, and the answer every tool wraps its rows in.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"

namespace corvanto::agent::tools {

using Json = nlohmann::json;

// The longest range, in business dates with both ends, read while a register session is open.
inline constexpr std::int64_t kDefaultMaxRangeDays = 92;

// Nothing when the read may go ahead, else the refusal the assistant is shown. Dates have
// already passed the shape check.
std::optional<std::string> in_service_range_gate(SQLite::Database& conn, const std::string& from,
                                                 const std::string& to);
std::optional<std::string> open_range_gate(SQLite::Database& conn, const std::optional<std::string>& from,
                                           const std::optional<std::string>& to);

// The limit as the setting gives it ("agent.maxRangeDaysInService"), 92 when unusable.
std::int64_t max_range_days(SQLite::Database& conn);

// No money member (nothing stamped), the money member, or the refusal of a range that spans a
// currency change.
std::expected<std::optional<Json>, std::string> money_for(SQLite::Database& conn, const std::string& from,
                                                          const std::string& to);

template <class T>
std::expected<Json, std::string> rows_of(const T& rows) {
  try {
    return records::to_json(rows);
  } catch (const std::exception& e) {
    return std::unexpected("could not render the result: " + std::string(e.what()));
  }
}

// { money (only when given), rows, scope }.
Json envelope(Json scope, std::optional<Json> money, Json rows);

// Logs the database's error and gives the assistant only a plain sentence.
std::string db(const db::Error& error);

}  // namespace corvanto::agent::tools
