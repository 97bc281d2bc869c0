// Enrolling, leaving and card codes.
#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/rows.hpp"
#include "config/store.hpp"
#include "engine/loyalty_base/loyalty_base.hpp"
#include "engine/loyalty/loyalty.hpp"
#include "engine/orders/orders.hpp"
#include "engine/payload.hpp"
#include "queries/loyalty/loyalty.hpp"
#include "permissions/authorize.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::loyalty {

namespace {

Result<void> loyalty_permission(Context& ctx, Permission permission) {
  TRY(require_loyalty_on(ctx.conn));
  TRY(permissions::authorize(ctx.conn, ctx.actor(), permission));
  return {};
}

}  // namespace

Result<void> may_enrol(Context& ctx) { return loyalty_permission(ctx, Permission::LoyaltyEnrol); }
Result<void> may_redeem(Context& ctx) { return loyalty_permission(ctx, Permission::LoyaltyRedeem); }
Result<void> may_adjust(Context& ctx) { return loyalty_permission(ctx, Permission::LoyaltyAdjust); }
Result<void> may_claim(Context& ctx) { return loyalty_permission(ctx, Permission::LoyaltyClaim); }

std::optional<std::string> clean_code(const std::optional<std::string>& code) {
  if (!code) return std::nullopt;
  const auto trimmed = util::utf8::trim(*code);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

Result<void> require_code_free(SQLite::Database& conn, const std::string& code,
                               const std::string& customer_id, const std::string& program_id) {
  const bool taken = TRY(db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT 1 FROM loyalty_members WHERE code = ?1 AND left_at IS NULL AND NOT "
                        "(customer_id = ?2 AND program_id = ?3) LIMIT 1");
    q.bind(1, code);
    q.bind(2, customer_id);
    q.bind(3, program_id);
    return q.executeStep();
  }));
  if (!taken) return {};
  return std::unexpected(invariant("That code already belongs to another member."));
}

Result<Drafts> enrol(Context& ctx, const records::LoyaltyEnrolPayload& payload) {
  const auto program = TRY(require_program(ctx.conn, payload.program_id));
  if (!program.active)
    return std::unexpected(illegal_state(fmt::format("{} is switched off.", program.name)));
  const auto customer = TRY(orders::require_customer(ctx.conn, payload.customer_id));
  if (customer.archived)
    return std::unexpected(illegal_state(fmt::format("{} is archived.", customer.display_name)));
  if (TRY(corvanto::loyalty::is_member(ctx.conn, payload.customer_id, program.id)))
    return std::unexpected(illegal_state(fmt::format("{} is already a member of {}.",
                                                     customer.display_name, program.name)));
  const std::string consent(util::utf8::trim(payload.consent_method));
  if (consent.empty()) return std::unexpected(invariant("Say how the guest agreed to join."));
  const auto code = clean_code(payload.code);
  if (code) TRY(require_code_free(ctx.conn, *code, payload.customer_id, program.id));
  std::optional<std::string> version;
  if (auto stored = TRY(config::read(ctx.conn, config::row::loyalty_consent_version)))
    version = clean_code(stored);
  return Drafts{draft(std::nullopt, records::LoyaltyMemberEnrolledPayload{
                                        payload.customer_id, program.id, consent, version,
                                        ctx.actor(), code, ctx.business_date})};
}

Result<Drafts> leave(Context& ctx, const records::LoyaltyLeavePayload& payload) {
  const auto reason = TRY(required_reason(payload.reason));
  TRY(require_member(ctx.conn, payload.customer_id, payload.program_id));
  const auto b = TRY(corvanto::loyalty::balance(ctx.conn, payload.customer_id, payload.program_id));
  if (b.balance != b.available)
    return std::unexpected(illegal_state(
        "A reward from this program is on an open order \u2014 close or remove it first."));
  Drafts drafts{draft(std::nullopt, records::LoyaltyMemberLeftPayload{
                                        payload.customer_id, payload.program_id, util::uuid_v7(),
                                        b.balance > 0 ? b.balance : 0, reason, ctx.actor(),
                                        ctx.business_date})};
  const auto open = TRY(open_orders_of(ctx.conn, payload.customer_id, std::nullopt));
  for (auto& d : TRY(tier_discount_drafts(ctx.conn, payload.customer_id, open,
                                          {TierOverride{payload.program_id, std::nullopt}})))
    drafts.push_back(std::move(d));
  return drafts;
}

Result<Drafts> set_code(Context& ctx, const records::LoyaltySetCodePayload& payload) {
  TRY(require_member(ctx.conn, payload.customer_id, payload.program_id));
  const auto code = clean_code(payload.code);
  if (code) TRY(require_code_free(ctx.conn, *code, payload.customer_id, payload.program_id));
  return Drafts{draft(std::nullopt, records::LoyaltyMemberCodeSetPayload{
                                        payload.customer_id, payload.program_id, code,
                                        ctx.actor()})};
}

}  // namespace corvanto::engine::loyalty
