#include "engine/customers/erase.hpp"

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "db/nullable.hpp"
#include "engine/approvals.hpp"
#include "engine/loyalty_base/loyalty_base.hpp"
#include "engine/orders/orders.hpp"
#include "engine/payload.hpp"
#include "erasure/redact.hpp"
#include "queries/loyalty/loyalty.hpp"
#include "queries/customers.hpp"
#include "records/loyalty.hpp"
#include "util/try.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::customers {

namespace {

std::uint32_t erasure_count(SQLite::Database& conn, const char* sql, const std::string& customer_id) {
  SQLite::Statement q(conn, sql);
  q.bind(1, customer_id);
  q.executeStep();
  return static_cast<std::uint32_t>(q.getColumn(0).getInt64());
}

}  // namespace

Result<std::pair<std::uint32_t, std::uint32_t>> erasure_blockers(SQLite::Database& conn,
                                                                 const std::string& customer_id) {
  return TRY(db::guard([&] {
    return std::pair{
        erasure_count(conn, "SELECT COUNT(*) FROM orders WHERE customer_id = ?1 AND status = 'open'",
                 customer_id),
        erasure_count(conn,
                 "SELECT COUNT(*) FROM reservations WHERE customer_id = ?1 "
                 "AND status IN ('booked', 'seated')",
                 customer_id)};
  }));
}

Result<std::vector<records::KeptDocument>> kept_documents(SQLite::Database& conn,
                                                          const std::string& customer_id) {
  return TRY(db::guard([&] {
    std::vector<records::KeptDocument> kept;
    SQLite::Statement q(conn,
                        "SELECT id, kind, rsge_number, business_date, status FROM b2b_documents "
                        "WHERE customer_id = ?1 OR order_id IN "
                        "(SELECT id FROM orders WHERE customer_id = ?1) ORDER BY requested_at, id");
    q.bind(1, customer_id);
    while (q.executeStep())
      kept.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(),
                      db::optional_text(q.getColumn(2)), q.getColumn(3).getString(),
                      q.getColumn(4).getString()});
    return kept;
  }));
}

Result<std::vector<records::ErasureLoyalty>> current_memberships(SQLite::Database& conn,
                                                                 const std::string& customer_id) {
  auto programs = TRY(db::guard([&] {
    std::vector<std::string> ids;
    SQLite::Statement q(conn,
                        "SELECT program_id FROM loyalty_members WHERE customer_id = ?1 "
                        "AND left_at IS NULL ORDER BY program_id");
    q.bind(1, customer_id);
    while (q.executeStep()) ids.push_back(q.getColumn(0).getString());
    return ids;
  }));
  std::vector<records::ErasureLoyalty> memberships;
  for (auto& program : programs) {
    const auto balance = TRY(corvanto::loyalty::balance(conn, customer_id, program));
    memberships.push_back({std::move(program), balance.balance});
  }
  return memberships;
}

Result<Drafts> erasure_drafts(SQLite::Database& conn, const std::string& customer_id,
                              records::ErasureOrigin origin,
                              const std::optional<std::string>& staff_id,
                              const std::string& business_date) {
  Drafts drafts;
  if (!TRY(engine::loyalty::loyalty_shared(conn))) {
    for (const auto& membership : TRY(current_memberships(conn, customer_id)))
      drafts.push_back(draft(std::nullopt,
                             records::LoyaltyMemberLeftPayload{
                                 customer_id, membership.program_id, util::uuid_v7(),
                                 membership.balance > 0 ? membership.balance : 0, "erased",
                                 staff_id.value_or("system"), business_date}));
  }
  records::CustomerErasedPayload erased{customer_id, origin, staff_id, std::nullopt, {}, {}};
  for (auto& document : TRY(kept_documents(conn, customer_id)))
    erased.kept_documents.push_back(std::move(document.id));
  for (auto& id : TRY(erasure::ids_of(conn, customer_id)))
    if (id != customer_id) erased.merged_ids.push_back(std::move(id));
  drafts.push_back(draft(std::nullopt, erased));
  return drafts;
}

Result<Drafts> customer_erase(Context& ctx, const records::CustomerErasePayload& payload) {
  const auto approver = TRY(approvals::authorize_or_approve(
      ctx, payload.approval, {"erasing a guest", Permission::CustomersErase}));
  TRY(orders::require_customer(ctx.conn, payload.customer_id));
  const auto [open_orders, bookings] = TRY(erasure_blockers(ctx.conn, payload.customer_id));
  if (open_orders > 0)
    return std::unexpected(
        illegal_state("This guest is on an open order — close it or take them off it first."));
  if (bookings > 0)
    return std::unexpected(
        illegal_state("This guest has a booking still to come — cancel or complete it first."));
  auto drafts = TRY(erasure_drafts(ctx.conn, payload.customer_id, records::ErasureOrigin::local,
                                   ctx.actor(), ctx.business_date));
  if (approver) drafts.back().edit_payload()["approvedByStaffId"] = *approver;
  return drafts;
}

Result<records::CustomerErasurePreview> erasure_preview(SQLite::Database& conn,
                                                        const std::string& customer_id) {
  if (!TRY(queries::customer_by_id(conn, customer_id)))
    return std::unexpected(reject(records::RejectionCode::NotFound,
                                  fmt::format("customer {} not found", customer_id)));
  records::CustomerErasurePreview preview;
  preview.customer_id = customer_id;
  std::tie(preview.blocking_orders, preview.blocking_bookings) =
      TRY(erasure_blockers(conn, customer_id));
  preview.orders = TRY(db::guard([&] {
    return erasure_count(conn, "SELECT COUNT(*) FROM orders WHERE customer_id = ?1 AND status != 'open'",
                    customer_id);
  }));
  preview.erased = TRY(erasure::is_erased(conn, customer_id));
  preview.loyalty = TRY(current_memberships(conn, customer_id));
  preview.loyalty_shared = TRY(engine::loyalty::loyalty_shared(conn));
  preview.kept_documents = TRY(kept_documents(conn, customer_id));
  return preview;
}

}  // namespace corvanto::engine::customers
