#pragma once
// How the staff and permission checks fail: a refusal addressed to staff, or a database error.
// The refusal stands in for the engine's shared `Rejection` until that record exists (it becomes
// EngineError Rejected, a database error EngineError Storage); every function here returns them
// through these three names only, so the switch is local.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "permissions/permission.hpp"

namespace corvanto::permissions {

enum class RefusalCode { NotFound, IllegalState, Invariant, ApprovalRequired, Forbidden };

// "NOT_FOUND", "ILLEGAL_STATE", ... as refusals are written.
std::string_view code_text(RefusalCode code);

struct Refusal {
  RefusalCode code;
  std::string message;
  std::optional<Permission> permission;  // the missing permission, FORBIDDEN refusals only

  bool operator==(const Refusal&) const = default;
};

using DbError = db::Error;

// What a check that may refuse gives back on failure.
using Failure = std::variant<Refusal, DbError>;

// An INVARIANT refusal from a plain message, with no permission.
Refusal reject(std::string message);
Refusal refuse(RefusalCode code, std::string message);

// SQLite reports through exceptions inside this area; they leave it as DbError.
DbError db_error(const std::exception& e);

}  // namespace corvanto::permissions
