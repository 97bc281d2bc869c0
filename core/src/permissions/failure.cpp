#include "permissions/failure.hpp"

#include <utility>

#include <SQLiteCpp/Exception.h>

namespace corvanto::permissions {

std::string_view code_text(RefusalCode code) {
  switch (code) {
    case RefusalCode::NotFound: return "NOT_FOUND";
    case RefusalCode::IllegalState: return "ILLEGAL_STATE";
    case RefusalCode::Invariant: return "INVARIANT";
    case RefusalCode::ApprovalRequired: return "APPROVAL_REQUIRED";
    case RefusalCode::Forbidden: return "FORBIDDEN";
  }
  return "INVARIANT";
}

Refusal refuse(RefusalCode code, std::string message) {
  return Refusal{code, std::move(message), std::nullopt};
}

Refusal reject(std::string message) { return refuse(RefusalCode::Invariant, std::move(message)); }

DbError db_error(const std::exception& e) {
  if (const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&e)) return db::Error::from(*sqlite);
  return db::Error::other(e.what());
}

}  // namespace corvanto::permissions
