/*
 * Builds the failures that the permission checks return and turns them into text. Refusals carry a
 * code and a message for staff, while database errors are made from caught exceptions.
 */
#include "permissions/failure.hpp"

#include <utility>

#include <fmt/format.h>
#include <SQLiteCpp/Exception.h>

namespace corvanto::permissions {

std::string_view code_text(RefusalCode code) {
  switch (code) {
    case RefusalCode::NotFound: return "NOT_FOUND";
    case RefusalCode::IllegalState: return "ILLEGAL_STATE";
    case RefusalCode::Invariant: return "INVARIANT";
    case RefusalCode::ApprovalRequired: return "APPROVAL_REQUIRED";
    case RefusalCode::Stale: return "STALE";
    case RefusalCode::Unauthenticated: return "UNAUTHENTICATED";
    case RefusalCode::Forbidden: return "FORBIDDEN";
    case RefusalCode::MasterOutdated: return "MASTER_OUTDATED";
  }
  // Reached only by a value outside the enumerators. With no default case, a compiler can warn
  // when a new code is missing above.
  return "INVARIANT";
}

std::string Failure::display() const {
  if (const Refusal* refusal = rejection())
    return fmt::format("{}: {}", records::display_name(refusal->code), refusal->message);
  // The variant has two alternatives, so a null rejection() means a DbError.
  return fmt::format("storage: {}", std::get<DbError>(cause).message);
}

Refusal refuse_naming(std::string message, Permission permission) {
  return Refusal{RefusalCode::Forbidden, std::move(message), std::string(permission.id()), std::nullopt};
}

Refusal refuse(RefusalCode code, std::string message) {
  return Refusal::make(code, std::move(message));
}

Refusal reject(std::string message) { return refuse(RefusalCode::Invariant, std::move(message)); }

DbError db_error(const std::exception& e) {
  // An SQLite exception keeps its own conversion; anything else keeps only its what() text.
  // Callers must catch by reference, or the cast could no longer see the derived type.
  if (const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&e)) return db::Error::from(*sqlite);
  return db::Error::other(e.what());
}

}  // namespace corvanto::permissions
