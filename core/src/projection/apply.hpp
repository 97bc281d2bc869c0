#pragma once
// Applies one stored event to the read tables, inside the caller's open transaction and under the
// caller's lock. Master, replica and rebuild all go through here, so the same log gives the same
// rows everywhere.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "projection/error.hpp"
#include "records/codec.hpp"
#include "records/command.hpp"

namespace corvanto::projection {

// Whether the projection is now writing an order's updated_at and nothing else: no column an
// order's header is read from changes (the engine's kept headers let such a write pass).
bool writing_only_updated_at();

// Opens no transaction and commits nothing: the caller's transaction decides, and rolls back on
// an error (statements already run for the event are not undone here). An unknown kind is logged
// and succeeds without a change; a kind without effect succeeds without even decoding.
std::expected<void, ProjectionError> apply(SQLite::Database& conn, const records::Event& event);
// Who opened which order, on which business day and split from which bill, as the caller's
// transaction has already read or written its row. All three are written once, with the row, and
// no live event deletes an order, so what was seen in a transaction holds to its end: the arms and
// the kiosk recount need no look at the row of their own for them.
struct KnownOrders {
  struct Order {
    std::string id;
    std::string opened_by_staff_id;
    std::string business_date;
    std::optional<std::string> parent_order_id;
  };
  std::vector<Order> of;
  // The open register session the transaction read (its id, or none open), until one of its
  // events opens or closes a session.
  std::optional<std::optional<std::string>> open_session;

  const Order* find(std::string_view order_id) const {
    for (const auto& order : of)
      if (order.id == order_id) return &order;
    return nullptr;
  }
  void keep(Order order) {
    if (!find(order.id)) of.push_back(std::move(order));
  }
};

// The same for an event just appended with its payload written as `payload_text`, from
// `record` when its draft kept one (the arm of that record's kind then reads the record itself).
// `known`, when given, lives no longer than the transaction: it answers for the orders it holds
// and learns those the event's projection reads.
std::expected<void, ProjectionError> apply_written(SQLite::Database& conn,
                                                   const records::Event& event,
                                                   std::string_view payload_text,
                                                   const records::DraftedRecord& record = {},
                                                   KnownOrders* known = nullptr);

// The JSON name of an enumeration value ("dine_in", "percent"), as the read tables store it.
template <records::DescribedEnum E>
std::string variant_name(E value) {
  return std::string(records::wire(value));
}

}  // namespace corvanto::projection
