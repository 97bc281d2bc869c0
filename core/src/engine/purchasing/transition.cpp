// Moving a local purchase order from one state to the next.
#include <SQLiteCpp/Statement.h>

#include <algorithm>

#include "config/rows.hpp"
#include "config/store.hpp"
#include "config/venue.hpp"
#include "db/statement_cache.hpp"
#include "engine/purchasing/purchasing.hpp"
#include "engine/purchasing/refusals.hpp"
#include "queries/purchasing/purchasing.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::engine::purchasing {

namespace {

using Status = records::PurchaseStatus;

// The venue's purchasing scope while purchasing is shared with a back office; none otherwise.
Result<std::optional<std::string>> shared_scope(SQLite::Database& conn) {
  if (TRY(config::read(conn, config::row::purchasing_authority)) != "backoffice")
    return std::optional<std::string>{};
  auto scope = TRY(config::read(conn, config::row::purchasing_scope));
  // A blank scope is refused, not returned as none: none means purchasing is local, and
  // order_transition would then let the venue issue the order itself.
  if (!scope || util::utf8::trim(*scope).empty())
    return refuse(Code::IllegalState,
                  "purchasing is shared with a backoffice that has not named its scope — sync again");
  return scope;
}

// Issuing and submitting take the supplier, the buyer and the lines as they are now; the currency
// must still be the one the draft was saved in.
Result<void> refresh(SQLite::Database& conn, records::PurchaseOrder& order) {
  // Only the id of the embedded supplier is trusted to be current. The rest is replaced by the
  // stored record, and a supplier archived since the draft was saved stops the move.
  order.supplier = TRY(active_supplier(conn, order.supplier.id));
  order.buyer_name = TRY(config::stored_venue_name(conn)).value_or("");
  order.delivery_addresses = TRY(config::read(conn, config::row::venue_addresses));
  // Repeated although saving did the same, because a stock unit may have been archived, renamed or
  // given another measure in between.
  TRY(validate_lines(conn, order.lines));
  const auto stamp = TRY(money(conn));
  // The costs are not converted, so restamping them would change their value: 1000 at 2 digits is
  // 10.00, at 0 digits it is 1000.
  if (stamp.currency != order.currency || stamp.digits != order.currency_digits)
    return refuse(Code::Invariant,
                  "venue currency changed — save the draft in the current currency first");
  return {};
}

// Falls back to the staff id when the row is missing or the name is NULL or blank, so a request
// carries some name for its submitter. A usable name is returned as stored, untrimmed.
Result<std::string> submitter_name(SQLite::Database& conn, const std::string& staff_id) {
  auto name = TRY(db::guard([&]() -> std::optional<std::string> {
    db::KeptStatement kept(conn, "SELECT name FROM staff WHERE id = ?1");
    auto& q = *kept;
    q.bind(1, staff_id);
    if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
    return q.getColumn(0).getString();
  }));
  if (!name || util::utf8::trim(*name).empty()) return staff_id;
  return std::move(*name);
}

// A reversed receipt does not count, so an order whose deliveries were all reversed can still be
// cancelled.
Result<bool> has_standing_receipt(SQLite::Database& conn, const std::string& order_id) {
  const auto receipts = TRY(corvanto::purchasing::receipts(conn, order_id));
  return std::any_of(receipts.begin(), receipts.end(), [](const auto& r) { return !r.reversed; });
}

}  // namespace

// Draft may become Issued, Submitted or Cancelled, and Issued may become Closed or Cancelled. Any
// other pair, including a move to the same state, reaches the last branch and is refused. The
// order is a local copy, so a refusal after refresh has changed it leaves nothing behind.
Result<Drafts> order_transition(Context& ctx, const records::PurchaseTransition& payload) {
  auto order = TRY(require_order(ctx.conn, payload.id, payload.expected_revision));
  if (order.owner_scope) return refuse(Code::IllegalState, "the backoffice owns this order");
  // Asked for before the move is known, so a shared venue without a named scope is refused even
  // when it only wants to cancel or close.
  const auto scope = TRY(shared_scope(ctx.conn));
  const Status from = order.status, to = payload.status;
  if (from == Status::Draft && to == Status::Issued) {
    if (scope)
      return refuse(Code::IllegalState, "the backoffice approves orders — submit this as a request");
    TRY(refresh(ctx.conn, order));
  } else if (from == Status::Draft && to == Status::Submitted) {
    if (!scope)
      return refuse(Code::IllegalState,
                    "a request is submitted only while purchasing is shared with a backoffice");
    TRY(refresh(ctx.conn, order));
    // Hands the order over: with an owner set, later calls here and to order_save refuse it as no
    // longer local.
    order.owner_scope = *scope;
    order.submitted_by_name = TRY(submitter_name(ctx.conn, ctx.actor()));
  } else if (from == Status::Draft && to == Status::Cancelled) {
  } else if (from == Status::Issued && to == Status::Closed) {
    // This view points into the payload's string, so the text is copied when it becomes the
    // closure note.
    const auto reason = payload.reason ? util::utf8::trim(*payload.reason) : std::string_view{};
    if (reason.empty())
      return refuse(Code::Invariant, "closing the outstanding balance needs a reason");
    order.closure_note = std::string(reason);
  } else if (from == Status::Issued && to == Status::Cancelled) {
    // Cancelling would contradict stock already booked in, so an order with a standing delivery
    // can only be closed.
    if (TRY(has_standing_receipt(ctx.conn, order.id)))
      return refuse(Code::IllegalState, "this order has deliveries — close its outstanding balance");
  } else {
    return refuse(Code::IllegalState, "invalid purchase-order transition");
  }
  order.status = to;
  // Stays within kSafe because require_order has already checked the stored revision through
  // revision().
  order.revision += 1;
  order.updated_by_staff_id = ctx.actor();
  return draft("purchasing.order_transitioned", order);
}

}  // namespace corvanto::engine::purchasing
