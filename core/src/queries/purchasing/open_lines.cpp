/*
 * Opens out each stored order's lines with json_each and stops at the first line that names the
 * stock unit in a draft, issued or submitted order; whether a row came back is the answer.
 */
#include "queries/purchasing/open_lines.hpp"

#include <SQLiteCpp/Statement.h>

#include "db/statement_cache.hpp"

namespace corvanto::purchasing {

db::Result<bool> has_open_line(SQLite::Database& conn, const std::string& stock_unit_id) {
  return db::guard([&] {
    db::KeptStatement kept(
        conn,
        "SELECT 1 FROM purchase_orders o, json_each(o.document, '$.lines') l "
        "WHERE json_valid(o.document) "
        "AND json_extract(o.document, '$.status') IN ('draft', 'issued', 'submitted') "
        "AND json_extract(l.value, '$.stockUnitId') = ?1 LIMIT 1");
    (*kept).bind(1, stock_unit_id);
    return (*kept).executeStep();
  });
}

}  // namespace corvanto::purchasing
