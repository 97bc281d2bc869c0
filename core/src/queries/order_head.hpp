#pragma once
// What every view of an order row starts with, whether a list row or the whole order: its
// identity, numbers, kind, place and status. One struct, one select list and one field list, so
// the lists and the order screen name and read them alike.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include <SQLiteCpp/Statement.h>

#include "records/codec.hpp"

namespace corvanto::queries {

struct OrderHead {
  std::string id;
  std::optional<std::string> parent_order_id;
  std::optional<std::int64_t> order_number_suffix;
  std::string business_date;
  std::optional<std::int64_t> order_number;
  std::optional<std::int64_t> receipt_number;
  std::optional<std::string> receipt_series;
  std::string order_type;
  std::string channel;
  std::optional<std::string> brand;
  std::optional<std::string> table_id;
  std::optional<std::string> tab_name;
  std::string status;
  std::string source;
  bool operator==(const OrderHead&) const = default;
};

// The head's columns over `orders o`, in the order `read_order_head` reads them from column 0.
inline constexpr const char* ORDER_HEAD_SQL =
    "o.id, o.parent_order_id, o.order_number_suffix, o.business_date, o.order_number, "
    "o.receipt_number, o.receipt_series, o.order_type, o.channel, o.brand, o.table_id, "
    "o.tab_name, o.status, o.source";
inline constexpr int kOrderHeadColumns = 14;

void read_order_head(const SQLite::Statement& q, OrderHead& head);

// The head's fields, first in the record of every view that holds one.
constexpr auto order_head_fields() {
  using namespace records;
  using R = OrderHead;
  return std::tuple{field("id", &R::id), field("parentOrderId", &R::parent_order_id),
                    field("orderNumberSuffix", &R::order_number_suffix),
                    field("businessDate", &R::business_date),
                    field("orderNumber", &R::order_number),
                    field("receiptNumber", &R::receipt_number),
                    field("receiptSeries", &R::receipt_series),
                    field("orderType", &R::order_type), field("channel", &R::channel),
                    field("brand", &R::brand), field("tableId", &R::table_id),
                    field("tabName", &R::tab_name), field("status", &R::status),
                    field("source", &R::source)};
}

}  // namespace corvanto::queries
