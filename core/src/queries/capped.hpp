#pragma once
// Lists asked for with a limit L read L + 1 rows: the extra row only tells that more exist.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace corvanto::queries {

// Keeps the first max(limit, 0) rows; true when more than `limit` came back.
template <class Row>
bool cap_rows(std::vector<Row>& rows, std::int64_t limit) {
  const bool truncated = static_cast<std::int64_t>(rows.size()) > limit;
  const auto keep = static_cast<std::size_t>(std::max<std::int64_t>(limit, 0));
  if (rows.size() > keep) rows.resize(keep);
  return truncated;
}

// The row count to ask the database for: limit + 1, and never below 0.
inline std::int64_t fetch_count(std::int64_t limit) {
  return limit < 0 ? 0 : (limit == INT64_MAX ? limit : limit + 1);
}

}  // namespace corvanto::queries
