#pragma once
// Receipt numbers: one running count over every order of the venue that never restarts,
// optionally labelled with the series text of the "receipt" setting's numbering. A change of
// prefix relabels later receipts without restarting the count. An order closed again keeps the
// number and series it was given the first time.
//
// Minting only reads; the number is taken by storing the closing event in the same transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"

namespace corvanto::receipt_number {

struct Receipt {
  std::optional<std::string> series;  // none for an empty prefix
  std::int64_t number = 0;
  bool operator==(const Receipt&) const = default;
};

// None when the venue does not number receipts (and the order has no number yet).
db::Result<std::optional<Receipt>> mint(SQLite::Database& conn, std::string_view order_id);

}  // namespace corvanto::receipt_number
