#pragma once
// How fast and how full: kitchen tickets' queue, cook, pass and total times per station, how long
// tables stayed seated, and the busiest moment of each venue-local hour of one business date.
#include <cstdint>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"

namespace corvanto::queries {

struct ServiceTimeRow {
  std::string station;
  std::int64_t tickets = 0;
  std::int64_t queue_count = 0;
  std::int64_t queue_p50_secs = 0;
  std::int64_t queue_p90_secs = 0;
  std::int64_t cook_count = 0;
  std::int64_t cook_p50_secs = 0;
  std::int64_t cook_p90_secs = 0;
  std::int64_t pass_count = 0;
  std::int64_t pass_p50_secs = 0;
  std::int64_t pass_p90_secs = 0;
  std::int64_t total_count = 0;
  std::int64_t total_p50_secs = 0;
  std::int64_t total_p90_secs = 0;
  bool operator==(const ServiceTimeRow&) const = default;
};

constexpr auto describe(records::Tag<ServiceTimeRow>) {
  using namespace records;
  using R = ServiceTimeRow;
  return record<R>("ServiceTimeRow", skip_unknown, field("station", &R::station),
                   field("tickets", &R::tickets), field("queueCount", &R::queue_count),
                   field("queueP50Secs", &R::queue_p50_secs),
                   field("queueP90Secs", &R::queue_p90_secs), field("cookCount", &R::cook_count),
                   field("cookP50Secs", &R::cook_p50_secs), field("cookP90Secs", &R::cook_p90_secs),
                   field("passCount", &R::pass_count), field("passP50Secs", &R::pass_p50_secs),
                   field("passP90Secs", &R::pass_p90_secs), field("totalCount", &R::total_count),
                   field("totalP50Secs", &R::total_p50_secs),
                   field("totalP90Secs", &R::total_p90_secs));
}

struct TableTurnRow {
  std::string table_id;
  std::int64_t turns = 0;
  std::int64_t p50_secs = 0;
  std::int64_t p90_secs = 0;
  std::int64_t guests = 0;
  std::int64_t turns_with_guests = 0;
  bool operator==(const TableTurnRow&) const = default;
};

constexpr auto describe(records::Tag<TableTurnRow>) {
  using namespace records;
  using R = TableTurnRow;
  return record<R>("TableTurnRow", skip_unknown, field("tableId", &R::table_id),
                   field("turns", &R::turns), field("p50Secs", &R::p50_secs),
                   field("p90Secs", &R::p90_secs), field("guests", &R::guests),
                   field("turnsWithGuests", &R::turns_with_guests));
}

struct OccupancyRow {
  std::int64_t hour = 0;
  std::int64_t peak_guests = 0;
  std::int64_t peak_orders = 0;
  bool operator==(const OccupancyRow&) const = default;
};

constexpr auto describe(records::Tag<OccupancyRow>) {
  using namespace records;
  using R = OccupancyRow;
  return record<R>("OccupancyRow", skip_unknown, field("hour", &R::hour),
                   field("peakGuests", &R::peak_guests), field("peakOrders", &R::peak_orders));
}

// Per station (ascending), the tickets of orders in the range that are not voided. The queue
// time less the ticket's hold (the smallest hold of its live items when all of them have one),
// never below 0; the total time keeps the hold.
db::Result<std::vector<ServiceTimeRow>> report_service_times(SQLite::Database& conn,
                                                             const std::string& from,
                                                             const std::string& to);

// Per table (ascending), the closed dine-in orders of the range seated there.
db::Result<std::vector<TableTurnRow>> report_table_turns(SQLite::Database& conn,
                                                         const std::string& from,
                                                         const std::string& to);

// The day's dine-in orders replayed opening by closing: per venue-local hour of day touched, the
// most guests seated and orders open at once. An opening sorts before a closing at one instant.
db::Result<std::vector<OccupancyRow>> report_occupancy(SQLite::Database& conn,
                                                       const std::string& business_date);

}  // namespace corvanto::queries
