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

// Opens no transaction and commits nothing: the caller's transaction decides, and rolls back on
// an error (statements already run for the event are not undone here). An unknown kind is logged
// and succeeds without a change; a kind without effect succeeds without even decoding.
std::expected<void, ProjectionError> apply(SQLite::Database& conn, const records::Event& event);
// Who opened which order, as the caller's transaction has already read or written it. An order's
// opener is written once, with its row, and no row is ever deleted, so what was seen in a
// transaction holds to its end; the kiosk recount then needs no look at the row of its own.
struct KnownOpeners {
  std::vector<std::pair<std::string, std::string>> of;  // order id, opener

  const std::string* find(std::string_view order_id) const {
    for (const auto& [id, opener] : of)
      if (id == order_id) return &opener;
    return nullptr;
  }
  void keep(std::string_view order_id, std::string opener) {
    if (!find(order_id)) of.emplace_back(std::string(order_id), std::move(opener));
  }
};

// The same for an event just appended with its payload written as `payload_text`, from
// `record` when its draft kept one (the arm of that record's kind then reads the record itself).
// `openers`, when given, lives no longer than the transaction: it answers the recount and learns
// what the recount reads.
std::expected<void, ProjectionError> apply_written(SQLite::Database& conn,
                                                   const records::Event& event,
                                                   std::string_view payload_text,
                                                   const records::DraftedRecord& record = {},
                                                   KnownOpeners* openers = nullptr);

// The JSON name of an enumeration value ("dine_in", "percent"), as the read tables store it.
template <records::DescribedEnum E>
std::string variant_name(E value) {
  return std::string(records::wire(value));
}

}  // namespace corvanto::projection
