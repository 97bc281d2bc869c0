#include "engine/loyalty/loyalty.hpp"

#include <SQLiteCpp/Statement.h>

#include "util/try.hpp"

namespace corvanto::engine::loyalty {

Result<std::vector<records::EventDraft>> earn_at_close(SQLite::Database&, std::string_view,
                                                       std::string_view) {
  return {};
}

Result<std::vector<records::EventDraft>> reverse_for_refund(SQLite::Database&, std::string_view,
                                                            std::int64_t, std::string_view) {
  return {};
}

Result<std::vector<records::EventDraft>> reverse_for_reopen(SQLite::Database&, std::string_view) {
  return std::vector<records::EventDraft>{};
}

Result<void> refuse_split_with_reward(SQLite::Database& conn, std::string_view order_id) {
  const bool held = TRY(db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT EXISTS (SELECT 1 FROM loyalty_holds h JOIN discounts d ON d.id = "
                        "h.discount_id WHERE h.order_id = ?1 AND d.removed = 0)");
    q.bind(1, std::string(order_id));
    q.executeStep();
    return q.getColumn(0).getInt64() != 0;
  }));
  if (!held) return {};
  return std::unexpected(reject(records::RejectionCode::IllegalState,
                                "A loyalty reward is on this order — remove it, split, then apply "
                                "it to the guest's own order."));
}

}  // namespace corvanto::engine::loyalty
