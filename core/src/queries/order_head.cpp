/*
 * Copies the columns of ORDER_HEAD_SQL, by position, into the head of any order view.
 */
#include "queries/order_head.hpp"

#include "queries/row.hpp"

namespace corvanto::queries {

void read_order_head(const SQLite::Statement& q, OrderHead& head) {
  // The head must lead the select list; a column inserted there shifts the numbers after it and
  // changes kOrderHeadColumns too.
  head.id = row::text(q, 0);
  head.parent_order_id = row::opt_text(q, 1);
  head.order_number_suffix = row::opt_int64(q, 2);
  head.business_date = row::text(q, 3);
  head.order_number = row::opt_int64(q, 4);
  head.receipt_number = row::opt_int64(q, 5);
  head.receipt_series = row::opt_text(q, 6);
  head.order_type = row::text(q, 7);
  head.channel = row::text(q, 8);
  head.brand = row::opt_text(q, 9);
  head.table_id = row::opt_text(q, 10);
  head.tab_name = row::opt_text(q, 11);
  head.status = row::text(q, 12);
  head.source = row::text(q, 13);
}

}  // namespace corvanto::queries
