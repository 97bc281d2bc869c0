/*
 * Looks up how staff notices name a platform order, in one query; the left join keeps orders that
 * have no local order yet.
 */
#include "engine/external/notice.hpp"

#include <SQLiteCpp/Statement.h>

#include "util/try.hpp"

namespace corvanto::engine::external {

Result<NoticeNames> notice_names(SQLite::Database& conn, const std::string& external_order_id) {
  return TRY(db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT e.platform, COALESCE(CAST(o.order_number AS TEXT), e.display_code, "
                        "e.id) FROM external_orders e LEFT JOIN orders o ON o.id = e.local_order_id "
                        "WHERE e.id = ?1");
    q.bind(1, external_order_id);
    // Callers pass an order they have already read, so an absent row is raised as a database
    // error.
    if (!q.executeStep()) throw SQLite::Exception("platform order row is gone");
    return NoticeNames{q.getColumn(0).getString(), q.getColumn(1).getString()};
  }));
}

}  // namespace corvanto::engine::external
