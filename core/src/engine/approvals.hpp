#pragma once
// Second-person approvals for guarded acts. An approval names a colleague and carries the proof
// of their PIN; it holds when that colleague is on the roster, active, holds the act's
// permission, is not the actor, and the PIN matches.
//
// The PIN attempt is recorded at once on the connection, outside any transaction (handlers run
// before the engine opens the one that stores their events), so a wrong PIN counts towards the
// throttle even though the command it came with stores nothing. No refusal here quotes the proof.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "engine/context.hpp"
#include "engine/error.hpp"
#include "permissions/permission.hpp"
#include "records/approval.hpp"
#include "util/time.hpp"

namespace corvanto::engine::approvals {

using records::Approval;

// The act names what is approved ("voiding an order"); it only fills "{} requires approval".
struct Guard {
  std::string_view act;
  Permission permission;
};

// Refuses without an approval, or with one that does not hold.
Result<void> verify_approval(SQLite::Database& conn, const std::optional<Approval>& approval,
                             Guard guard, std::string_view actor, util::Instant now);

// A given approval is always verified (a wrong PIN refuses the act even for an actor who holds
// the permission); without one the actor must hold the permission. Gives the approver's staff id
// when an approval was verified.
Result<std::optional<std::string>> authorize_or_approve(SQLite::Database& conn,
                                                        const std::optional<Approval>& approval,
                                                        Guard guard, std::string_view actor,
                                                        util::Instant now);

// An approval is required once `amount` reaches the threshold stored under `setting_key`; a
// given approval is verified whatever the amount. The actor's own permissions are not looked at.
// Gives the approver's staff id when an approval was verified.
Result<std::optional<std::string>> threshold_approval(SQLite::Database& conn,
                                                      std::string_view setting_key,
                                                      std::int64_t amount,
                                                      const std::optional<Approval>& approval,
                                                      Guard guard, std::string_view actor,
                                                      util::Instant now);

// The same checks with the command's actor, connection and instant.
inline Result<void> verify_approval(Context& ctx, const std::optional<Approval>& approval,
                                    Guard guard) {
  return verify_approval(ctx.conn, approval, guard, ctx.actor(), ctx.now);
}
inline Result<std::optional<std::string>> authorize_or_approve(
    Context& ctx, const std::optional<Approval>& approval, Guard guard) {
  return authorize_or_approve(ctx.conn, approval, guard, ctx.actor(), ctx.now);
}
inline Result<std::optional<std::string>> threshold_approval(
    Context& ctx, std::string_view setting_key, std::int64_t amount,
    const std::optional<Approval>& approval, Guard guard) {
  return threshold_approval(ctx.conn, setting_key, amount, approval, guard, ctx.actor(), ctx.now);
}

}  // namespace corvanto::engine::approvals
