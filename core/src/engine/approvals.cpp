/*
 * Checks a second person's approval before a guarded act goes ahead; refusals built here carry the
 * ApprovalRequired code. Both outer checks end in verify_approval: authorize_or_approve goes there
 * when an approval is given and otherwise looks at the actor's own permissions, while
 * threshold_approval goes there when an approval is given or the amount has reached the stored
 * threshold. The approver's id comes back only after that verification, and an empty optional
 * means the act may go on without one.
 */
#include "engine/approvals.hpp"


#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/store.hpp"
#include "config/text.hpp"
#include "permissions/authorize.hpp"
#include "permissions/pin_check.hpp"
#include "pin/pin.hpp"
#include "util/try.hpp"

namespace corvanto::engine::approvals {

namespace {

using records::RejectionCode;

// `named` puts the permission's id on the refusal; refusals about the approver's roster entry or
// PIN leave it out.
EngineError approval_refusal(std::string message, std::optional<Permission> named = {}) {
  auto refusal = records::Rejection::make(RejectionCode::ApprovalRequired, std::move(message));
  if (named) refusal.permission = std::string(named->id());
  return EngineError(std::move(refusal));
}

EngineError approval_missing(Guard guard) {
  return approval_refusal(fmt::format("{} requires approval", guard.act), guard.permission);
}

// An empty pin_hash means the column is NULL; a missing staff row is told apart by the optional
// around the whole struct.
struct ApproverRow {
  std::optional<std::string> pin_hash;
  bool active = false;
};

}  // namespace

Result<void> verify_approval(SQLite::Database& conn, const std::optional<Approval>& approval,
                             Guard guard, std::string_view actor, util::Instant now) {
  if (!approval) return std::unexpected(approval_missing(guard));
  const std::string& approver = approval->staff_id;
  // A refusal here ends the check before the roster is read or the PIN compared, so nothing is
  // recorded for that try.
  if (auto refusal = TRY(permissions::pin_wait(conn, approver, now)))
    return std::unexpected(EngineError(std::move(*refusal)));

  auto row = TRY(db::guard([&]() -> std::optional<ApproverRow> {
    SQLite::Statement q(conn, "SELECT pin_hash, active FROM staff WHERE id = ?1");
    q.bind(1, approver);
    if (!q.executeStep()) return std::nullopt;
    ApproverRow found;
    if (!q.getColumn(0).isNull()) found.pin_hash = q.getColumn(0).getString();
    found.active = q.getColumn(1).getInt64() != 0;
    return found;
  }));
  // These checks come before the PIN is compared, so a refusal from any of them records no PIN
  // attempt.
  if (!row) return std::unexpected(approval_refusal("approver not found"));
  if (!row->active) return std::unexpected(approval_refusal("approver is inactive"));
  auto held = TRY(permissions::of_staff(conn, approver));
  if (!held.contains(guard.permission))
    return std::unexpected(approval_refusal("approver may not approve this", guard.permission));
  if (approver == actor)
    return std::unexpected(
        approval_refusal("an approval needs a second person", guard.permission));
  if (!row->pin_hash) return std::unexpected(approval_refusal("approver has no PIN set"));

  const bool matches = pin::verify(*row->pin_hash, approval->pin_proof);
  // Recorded before the result is acted on, so a wrong PIN is stored as well as a right one. If
  // recording fails, the approval fails too, even when the PIN matched.
  TRY(permissions::record_pin_attempt(conn, permissions::PinAttempt{approver, matches, now}));
  if (!matches) return std::unexpected(approval_refusal("approver's PIN invalid"));
  return {};
}

Result<std::optional<std::string>> authorize_or_approve(SQLite::Database& conn,
                                                        const std::optional<Approval>& approval,
                                                        Guard guard, std::string_view actor,
                                                        util::Instant now) {
  if (approval) {
    TRY(verify_approval(conn, approval, guard, actor, now));
    return approval->staff_id;
  }
  auto held = TRY(permissions::of_staff(conn, actor));
  if (held.contains(guard.permission)) return std::optional<std::string>{};
  return std::unexpected(approval_missing(guard));
}

Result<std::optional<std::string>> threshold_approval(SQLite::Database& conn,
                                                      std::string_view setting_key,
                                                      std::int64_t amount,
                                                      const std::optional<Approval>& approval,
                                                      Guard guard, std::string_view actor,
                                                      util::Instant now) {
  auto stored = TRY(config::value(conn, setting_key));
  const auto threshold = stored ? config::parse_threshold(*stored) : std::nullopt;
  // The threshold itself counts: with a threshold of 5000, an amount of 4999 passes and 5000 needs
  // approval. Without a threshold no amount requires one.
  const bool required = threshold && amount >= *threshold;
  if (!approval && !required) return std::optional<std::string>{};
  // The approval may still be absent here when one is required; verify_approval then refuses, so
  // the dereference below is reached only with a value.
  TRY(verify_approval(conn, approval, guard, actor, now));
  return approval->staff_id;
}

}  // namespace corvanto::engine::approvals
