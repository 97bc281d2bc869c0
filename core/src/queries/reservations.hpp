#pragma once
// The reservation book read back: every booking starting in an optional half-open window, or of
// one customer, each with the tables and staff it claims. Bounds compare as text with the stored
// start, which is the local wall time the screen wrote.
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"
#include "records/reservations.hpp"

namespace corvanto::queries {

struct ReservationView {
  std::string reservation_id;
  records::ReservationFields fields;
  std::string status;
  std::optional<std::string> order_id;
  std::string created_at;
  std::string updated_at;
  bool operator==(const ReservationView&) const = default;
};

// starts_at >= from, starts_at < to and the customer, each only when given; by start, then id.
db::Result<std::vector<ReservationView>> reservations(SQLite::Database& conn,
                                                      const std::optional<std::string>& from,
                                                      const std::optional<std::string>& to,
                                                      const std::optional<std::string>& customer_id);

constexpr auto describe(records::Tag<ReservationView>) {
  using namespace records;
  using R = ReservationView;
  return record<R>("ReservationView", skip_unknown, field("reservationId", &R::reservation_id),
                   field("fields", &R::fields), field("status", &R::status),
                   field("orderId", &R::order_id).omit_none(),
                   field("createdAt", &R::created_at), field("updatedAt", &R::updated_at));
}

}  // namespace corvanto::queries
