#pragma once
// The venue's facts that go into its usage report: whether it trades, and roughly how large it
// is. Nothing here names an order, an amount or a person.
#include <cstdint>
#include <string>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"
#include "util/time.hpp"

namespace corvanto::queries {

struct Sizes {
  std::uint32_t catalog_items = 0;
  std::uint32_t staff = 0;  // active members only
  bool operator==(const Sizes&) const = default;
};

constexpr auto describe(records::Tag<Sizes>) {
  using namespace records;
  return record<Sizes>("Sizes", skip_unknown, field("catalogItems", &Sizes::catalog_items),
                       field("staff", &Sizes::staff));
}

// "active" when the last register session closed at most seven days before `now` (or after it),
// "idle" when longer ago or when its closing time does not read, "unused" when none has closed.
db::Result<std::string> venue_activity(SQLite::Database& conn, util::Instant now);

db::Result<Sizes> venue_sizes(SQLite::Database& conn);

}  // namespace corvanto::queries
