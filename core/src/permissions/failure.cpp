#include "permissions/failure.hpp"

#include <utility>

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

DbError db_error(const std::exception& e) { return DbError{e.what()}; }

}  // namespace corvanto::permissions
