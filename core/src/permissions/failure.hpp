#pragma once
// How the staff and permission checks fail: a refusal addressed to staff (the engine's
// `Rejection`), or a database error. The engine's error is built from either.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/rejection.hpp"
#include "permissions/permission.hpp"

namespace corvanto::permissions {

using RefusalCode = records::RejectionCode;
using Refusal = records::Rejection;
using DbError = db::Error;

// What these checks return on failure; the engine's error converts from it.
struct Failure {
  std::variant<Refusal, DbError> cause;

  Failure(Refusal r) : cause(std::move(r)) {}
  Failure(DbError e) : cause(std::move(e)) {}

  const Refusal* rejection() const { return std::get_if<Refusal>(&cause); }
  bool is_storage() const { return std::holds_alternative<DbError>(cause); }
  // As the engine shows the same failure: "Forbidden: …", "storage: …".
  std::string display() const;
};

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
