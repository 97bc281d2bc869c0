#pragma once
// How the staff and permission checks fail: a refusal addressed to staff (the engine's
// `Rejection`), or a database error; checks that may do both give the engine's error.
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "engine/error.hpp"
#include "records/rejection.hpp"
#include "permissions/permission.hpp"

namespace corvanto::permissions {

using RefusalCode = records::RejectionCode;
using Refusal = records::Rejection;
using DbError = db::Error;
// Refusals and database errors leave these checks as the engine's own error.
using Failure = engine::EngineError;

// "NOT_FOUND", "ILLEGAL_STATE", ... as refusals are written.
std::string_view code_text(RefusalCode code);

// A FORBIDDEN refusal naming the permission the actor lacks.
Refusal refuse_naming(std::string message, Permission permission);

// An INVARIANT refusal from a plain message, with no permission.
Refusal reject(std::string message);
Refusal refuse(RefusalCode code, std::string message);

// SQLite reports through exceptions inside this area; they leave it as DbError.
DbError db_error(const std::exception& e);

}  // namespace corvanto::permissions
