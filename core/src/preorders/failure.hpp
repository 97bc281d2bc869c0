#pragma once
// How pre-order work fails: a refusal addressed to staff, or a database error. The engine's error
// is built from either.
#include <utility>
#include <variant>

#include "db/error.hpp"
#include "records/rejection.hpp"

namespace corvanto::preorders {

struct Failure {
  std::variant<records::Rejection, db::Error> cause;

  Failure(records::Rejection r) : cause(std::move(r)) {}
  Failure(db::Error e) : cause(std::move(e)) {}
};

}  // namespace corvanto::preorders
